# The local test service as a program of its own (tools/LocalTestServiceMain.cpp),
# built with the tests: it links the tests' support library, which the main
# file defines after the parts are read, hence the deferred call.
function(plinkora_test_service_program)
  if(TARGET test_support)
    add_executable(plinkora_test_service ${CMAKE_SOURCE_DIR}/tools/LocalTestServiceMain.cpp)
    target_link_libraries(plinkora_test_service PRIVATE test_support)
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_test_service_program)

# The terminal application's tests run the program too.
function(plinkora_test_service_program_for_cli_tests)
  if(TARGET plinkora_test_service AND TARGET tests_cli)
    add_dependencies(tests_cli plinkora_test_service)
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_test_service_program_for_cli_tests)

# The README's steps for the test service (scripts/test-service.sh) run
# against this tree: the script builds nothing new here and starts the
# service, which a login from the tree's application reaches.
function(plinkora_test_service_steps_test)
  if(TARGET plinkora_test_service AND TARGET plinkora)
    add_test(NAME TestServiceSteps
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cli/TestServiceSteps.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    set_tests_properties(TestServiceSteps PROPERTIES LABELS cli TIMEOUT 120)
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_test_service_steps_test)
