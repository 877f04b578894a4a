# The terminal application links ICU, SQLite and the C++ runtime statically:
# loading those shared libraries and binding their symbols was about a
# quarter of a launch's processor time. Their symbols are not exported
# (--exclude-libs), so a library loaded later (libxml2 brings the shared ICU
# and C++ runtime) keeps to its own copies; the application's own functions
# stay exported for platform::CallStack. Deferred: plinkora is defined by the
# main file after the parts are read.
function(plinkora_cli_static_link)
  if(TARGET plinkora)
    set_target_properties(plinkora PROPERTIES PLINKORA_STATIC_SYSTEM_LIBRARIES ON)
    set(hidden libicuio.a libicui18n.a libicuuc.a libicudata.a libsqlite3.a libstdc++.a libgcc.a libgcc_eh.a)
    list(JOIN hidden ":" hidden)
    target_link_options(plinkora PRIVATE -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,${hidden}")
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_cli_static_link)
