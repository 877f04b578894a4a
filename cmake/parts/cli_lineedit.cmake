# The terminal application's prompt edits lines and keeps a history through
# libedit (Debian: libedit-dev), which cli/LineEditor loads when the prompt is
# first shown: only its header is needed to build. Deferred: plinkora is
# defined by the main file after the parts are read.
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)
function(plinkora_cli_line_editing)
  if(TARGET plinkora)
    target_include_directories(plinkora PRIVATE ${LIBEDIT_INCLUDE_DIRS})
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_cli_line_editing)
