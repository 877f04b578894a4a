# The database template plinkora.sql: generated into the bundle from the
# schema text store/schema.sql (no binary database in the repository).
add_executable(make_database_template ${CMAKE_SOURCE_DIR}/tools/MakeDatabaseTemplate.cpp)
target_link_libraries(make_database_template PRIVATE PkgConfig::SQLITE3)
add_custom_command(
  OUTPUT ${PLINKORA_BUNDLE_DIR}/plinkora.sql
  COMMAND make_database_template ${CMAKE_SOURCE_DIR}/store/schema.sql ${PLINKORA_BUNDLE_DIR}/plinkora.sql
  DEPENDS make_database_template ${CMAKE_SOURCE_DIR}/store/schema.sql
  COMMENT "Building the database template plinkora.sql")
add_custom_target(database_template DEPENDS ${PLINKORA_BUNDLE_DIR}/plinkora.sql)
add_dependencies(bundle database_template)
