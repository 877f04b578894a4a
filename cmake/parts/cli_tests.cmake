# The terminal application's tests and the benchmarks that time it (the list
# start-up, bench/list_start.cpp; the paste at the prompt,
# bench/line_paste.cpp) launch the built executable; they find it through
# PLINKORA_CLI_EXECUTABLE (the tests through tests/support/BuildPaths.cpp)
# and build after it. Deferred: tests_cli, the benchmarks and plinkora are
# defined by the main file after the parts are read.
function(plinkora_cli_tests_launch_executable)
  foreach(launcher tests_cli bench_list_start bench_line_paste)
    if(TARGET ${launcher} AND TARGET plinkora)
      add_dependencies(${launcher} plinkora)
    endif()
  endforeach()
  foreach(bench bench_list_start bench_line_paste)
    if(TARGET ${bench} AND TARGET plinkora)
      target_compile_definitions(${bench} PRIVATE PLINKORA_CLI_EXECUTABLE="$<TARGET_FILE:plinkora>")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL plinkora_cli_tests_launch_executable)
