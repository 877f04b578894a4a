# The bundle's images: plain placeholders of the right sizes, generated from
# the list tools/PlaceholderImages.txt (no artwork in the repository).
add_executable(make_placeholder_images ${CMAKE_SOURCE_DIR}/tools/MakePlaceholderImages.cpp)
# The stamp lies in the bundle, so that a bundle made anew gets its images again.
set(PLACEHOLDER_IMAGES_STAMP ${PLINKORA_BUNDLE_DIR}/.placeholder_images)
add_custom_command(
  OUTPUT ${PLACEHOLDER_IMAGES_STAMP}
  COMMAND make_placeholder_images ${CMAKE_SOURCE_DIR}/tools/PlaceholderImages.txt ${PLINKORA_BUNDLE_DIR}
          ${PLACEHOLDER_IMAGES_STAMP}
  DEPENDS make_placeholder_images ${CMAKE_SOURCE_DIR}/tools/PlaceholderImages.txt
  COMMENT "Making the bundle's placeholder images")
add_custom_target(placeholder_images DEPENDS ${PLACEHOLDER_IMAGES_STAMP})
add_dependencies(bundle placeholder_images)
