# The sync benchmark (bench/sync.cpp) runs the tests' local test service
# (tests/support) in a process of its own: its sources are built into that
# benchmark, which the main file defines after the parts are read, hence the
# deferred call.
if(PLINKORA_BENCH)
  pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(BENCH_OPENSSL REQUIRED IMPORTED_TARGET openssl)
  function(plinkora_bench_test_service)
    if(TARGET bench_sync)
      target_sources(bench_sync PRIVATE
        ${CMAKE_SOURCE_DIR}/tests/support/LocalTestService.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/LocalTestServiceHTTP.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/LocalTestServiceRecords.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/LocalTestServiceSearches.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/TestCertificates.cpp)
      target_link_libraries(bench_sync PRIVATE PkgConfig::BENCH_HTTPLIB PkgConfig::BENCH_OPENSSL)
    endif()
  endfunction()
  cmake_language(DEFER CALL plinkora_bench_test_service)
endif()
