# The terminal application's tests and the list start-up benchmark
# (bench/list_start.cpp) launch the built executable; they find it through
# PLINKORA_CLI_EXECUTABLE (the tests through tests/support/BuildPaths.cpp)
# and build after it. Deferred: tests_cli,
# bench_list_start and plinkora are defined by the main file after the parts
# are read.
function(plinkora_cli_tests_launch_executable)
  foreach(launcher tests_cli bench_list_start)
    if(TARGET ${launcher} AND TARGET plinkora)
      add_dependencies(${launcher} plinkora)
    endif()
  endforeach()
  if(TARGET bench_list_start AND TARGET plinkora)
    target_compile_definitions(bench_list_start PRIVATE PLINKORA_CLI_EXECUTABLE="$<TARGET_FILE:plinkora>")
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_cli_tests_launch_executable)
