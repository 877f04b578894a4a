# The local test service of the tests (tests/support/LocalTestService.*)
# serves HTTPS with cpp-httplib; it is linked into test_support, which the
# main file defines after the parts are read, hence the deferred call.
if(PLINKORA_TESTS)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
  function(plinkora_link_test_service)
    target_link_libraries(test_support PUBLIC PkgConfig::HTTPLIB PkgConfig::OPENSSL)
  endfunction()
  cmake_language(DEFER CALL plinkora_link_test_service)
endif()
