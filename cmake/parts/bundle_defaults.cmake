# The bundle's settings defaults (ApplicationDefaults.plist, read at every
# launch) are kept in the binary property list format, as a platform build
# compiles a bundle's property lists: resources/ keeps the XML to edit, and
# after the bundle is copied the tool writes the bundle's copy again in the
# binary format, the same values. Read as XML the file cost a launch
# 1.3 million instructions (4%); the binary file about half as many.
add_executable(compile_property_list ${CMAKE_SOURCE_DIR}/tools/CompilePropertyList.cpp)
target_link_libraries(compile_property_list PRIVATE PkgConfig::PLIST)
add_dependencies(bundle compile_property_list)
add_custom_command(TARGET bundle POST_BUILD
  COMMAND compile_property_list ${PLINKORA_BUNDLE_DIR}/ApplicationDefaults.plist
  COMMENT "Writing the bundle's settings defaults as a binary property list"
  VERBATIM)
