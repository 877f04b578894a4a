# The terminal application's prompt edits lines and keeps a history through
# libedit (Debian: libedit-dev). Deferred: plinkora is defined by the main
# file after the parts are read.
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)
function(plinkora_cli_line_editing)
  if(TARGET plinkora)
    target_link_libraries(plinkora PRIVATE PkgConfig::LIBEDIT)
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_cli_line_editing)
