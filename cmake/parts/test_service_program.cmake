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
