# Export the executables' symbols so that platform::CallStack can name their functions.
target_link_options(platform INTERFACE -rdynamic)
# The platform's XML reader (platform/XMLParser) is libxml2's push parser.
# libxml2 is not linked: platform/XMLLibrary loads it on the first parse, so a
# launch that reads no XML does not load it and the compression libraries it
# brings. Only its headers are needed to build.
target_include_directories(platform PUBLIC ${LIBXML2_INCLUDE_DIRS})
