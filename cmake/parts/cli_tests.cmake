# The terminal application's tests also launch the built executable; they
# find it through PLINKORA_CLI_EXECUTABLE. Deferred: tests_cli and plinkora
# are defined by the main file after the parts are read.
if(PLINKORA_TESTS)
  function(plinkora_cli_tests_launch_executable)
    if(TARGET tests_cli AND TARGET plinkora)
      add_dependencies(tests_cli plinkora)
      target_compile_definitions(tests_cli PRIVATE PLINKORA_CLI_EXECUTABLE="$<TARGET_FILE:plinkora>")
    endif()
  endfunction()
  cmake_language(DEFER CALL plinkora_cli_tests_launch_executable)
endif()
