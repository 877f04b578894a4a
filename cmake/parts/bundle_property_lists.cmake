# The bundle's property lists (the settings defaults, ApplicationDefaults.plist,
# and the sound packs, read at every launch; Info.plist) are kept in the
# binary property list format, as a platform build compiles a bundle's
# property lists: resources/ keeps the XML to edit, and after the bundle is
# copied the tool writes each of the bundle's copies again in the binary
# format, the same values. Read as XML the settings defaults alone cost a
# launch 1.3 million instructions (4%); the binary file about half as many.
add_executable(compile_property_list ${CMAKE_SOURCE_DIR}/tools/CompilePropertyList.cpp)
target_link_libraries(compile_property_list PRIVATE PkgConfig::PLIST)
add_dependencies(bundle compile_property_list)
file(GLOB PLINKORA_BUNDLE_PROPERTY_LISTS RELATIVE ${CMAKE_SOURCE_DIR}/resources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/*.plist)
foreach(list ${PLINKORA_BUNDLE_PROPERTY_LISTS})
  add_custom_command(TARGET bundle POST_BUILD
    COMMAND compile_property_list ${PLINKORA_BUNDLE_DIR}/${list}
    VERBATIM)
endforeach()
