# The date-text parser runs a million random texts in its tests under the
# sanitizers, and its scanner is built from small matcher templates that are
# only fast once inlined; so its sources are optimised even in debug builds.
# The sanitizers, when on, still apply. The generated zone tables are plain data.
file(GLOB DATEPARSE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/values/dateparse/*.cpp)
list(REMOVE_ITEM DATEPARSE_SOURCES ${CMAKE_SOURCE_DIR}/values/dateparse/ZoneData.cpp)
set_source_files_properties(${DATEPARSE_SOURCES} PROPERTIES COMPILE_OPTIONS "-O2")

# Opt-in libFuzzer target for the parser; needs clang (the fuzzer runtime).
option(PLINKORA_FUZZ "Build the libFuzzer target fuzz_datetext (clang only)" OFF)
if(PLINKORA_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_datetext ${CMAKE_SOURCE_DIR}/fuzz/DateTextFuzzer.cpp ${DATEPARSE_SOURCES}
      ${CMAKE_SOURCE_DIR}/values/dateparse/ZoneData.cpp)
    target_include_directories(fuzz_datetext PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(fuzz_datetext PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_datetext PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    message(WARNING "PLINKORA_FUZZ needs clang; fuzz_datetext is not built")
  endif()
endif()
