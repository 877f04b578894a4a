# Run by the build after a test program is linked (cmake/TestSuites.cmake):
# writes LIST_FILE, a CTest test for each test suite that EXECUTABLE lists.
execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY} TIMEOUT 60
  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${LIST_FILE})
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listed}\n${errors}")
endif()
# A suite's line is not indented and ends with its dot (before a comment
# that names a typed suite's parameter); its tests' lines are indented.
string(REGEX MATCHALL "(^|\n)[^ \n][^\n]*" lines "${listed}")
set(script "")
set(suites 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE " +#.*" "" line "${line}")
  if(NOT line MATCHES "^([^ ]+)\\.$")
    continue()   # gtest's own first line ("Running main() from ...")
  endif()
  set(suite ${CMAKE_MATCH_1})
  string(APPEND script
    "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${LABEL}]==] ENVIRONMENT PLINKORA_TEST=1)\n")
  math(EXPR suites "${suites} + 1")
endforeach()
if(suites EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} lists no test suites:\n${listed}")
endif()
file(WRITE ${LIST_FILE} "${script}")
