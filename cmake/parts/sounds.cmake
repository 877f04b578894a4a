# Placeholder sound files: every ".caf" that the bundle's sound packs
# (resources/SoundPack0.plist, SoundPack1.plist) name, made empty in the
# bundle at build time (no recordings in the repository). The packs are read
# when CMake configures, and again whenever one changes.
set(PLINKORA_SOUND_FILES)
set(PLINKORA_SOUND_COMMANDS)
set(PLINKORA_SOUND_PACKS)
foreach(pack SoundPack0 SoundPack1)
  set(plist ${CMAKE_SOURCE_DIR}/resources/${pack}.plist)
  if(NOT EXISTS ${plist})
    continue()
  endif()
  list(APPEND PLINKORA_SOUND_PACKS ${plist})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${plist})
  file(READ ${plist} text)
  string(REGEX MATCH "<key>Subdirectory</key>[ \t\r\n]*<string>([^<]*)</string>" found "${text}")
  set(folder ${PLINKORA_BUNDLE_DIR}/${CMAKE_MATCH_1})
  list(APPEND PLINKORA_SOUND_COMMANDS COMMAND ${CMAKE_COMMAND} -E make_directory ${folder})
  string(REGEX MATCHALL "<key>FileName</key>[ \t\r\n]*<string>[^<]*</string>" entries "${text}")
  foreach(entry ${entries})
    string(REGEX REPLACE ".*<string>([^<]*)</string>" "\\1" name "${entry}")
    list(APPEND PLINKORA_SOUND_FILES ${folder}/${name}.caf)
    list(APPEND PLINKORA_SOUND_COMMANDS COMMAND ${CMAKE_COMMAND} -E touch ${folder}/${name}.caf)
  endforeach()
endforeach()
if(PLINKORA_SOUND_FILES)
  add_custom_command(OUTPUT ${PLINKORA_SOUND_FILES} ${PLINKORA_SOUND_COMMANDS}
    DEPENDS ${PLINKORA_SOUND_PACKS}
    COMMENT "Making the placeholder sound files")
  add_custom_target(sound_placeholders DEPENDS ${PLINKORA_SOUND_FILES})
  add_dependencies(bundle sound_placeholders)
endif()
