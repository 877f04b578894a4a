# Export the executables' symbols so that platform::CallStack can name their functions.
target_link_options(platform INTERFACE -rdynamic)
# The platform's XML reader (platform/XMLParser) is libxml2's push parser.
target_link_libraries(platform PUBLIC PkgConfig::LIBXML2)
