# The date-text parser runs a million random texts in its tests under the
# sanitizers, and its scanner is built from small matcher templates that are
# only fast once inlined; so its sources are optimised even in debug builds.
# The sanitizers, when on, still apply. The generated zone tables are plain data.
file(GLOB DATEPARSE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/values/dateparse/*.cpp)
list(REMOVE_ITEM DATEPARSE_SOURCES ${CMAKE_SOURCE_DIR}/values/dateparse/ZoneData.cpp)
set_source_files_properties(${DATEPARSE_SOURCES} PROPERTIES COMPILE_OPTIONS "-O2")
