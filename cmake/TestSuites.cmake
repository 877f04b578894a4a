# A test program's tests as CTest tests, one a test suite (gtest's
# Suite.*): each suite runs in a process of its own, its tests one after
# another in that process, as a whole program's run does (a test leaves no
# process-wide state the next one reads). A process is costly under the
# sanitizers: a test program's start and its leak check at exit take about
# a second of processor time, which with a process a test was about as
# much as the tests themselves. A program whose tests are each long (the
# terminal's, which start programs and wait at a terminal) keeps a CTest
# test a test (gtest_discover_tests): CTest then shares them out between
# the jobs one by one.
#
# As gtest_discover_tests does, the list is read from the program after it
# is linked (cmake/TestSuitesList.cmake) and given to CTest through the
# folder's TEST_INCLUDE_FILES; a program that does not run is no test.
set(PLINKORA_TEST_SUITES_LISTER ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)
function(plinkora_add_test_suites target label)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D LIST_FILE=${list_file}
            -D LABEL=${label} -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -P ${PLINKORA_TEST_SUITES_LISTER}
    BYPRODUCTS ${list_file}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
