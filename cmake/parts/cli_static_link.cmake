# The terminal application links ICU, SQLite and the C++ runtime statically:
# loading those shared libraries and binding their symbols was about a
# quarter of a launch's processor time. Their symbols are not exported
# (--exclude-libs), so a library loaded later (libxml2 brings the shared ICU
# and C++ runtime) keeps to its own copies; the application's own functions
# stay exported for platform::CallStack. The executable's own relocations
# (about 34,000 addresses in a position-independent program) are packed
# where the linker can: the loader then applies them from a small table
# instead of reading 800 KB of entries at every launch. Deferred: plinkora is
# defined by the main file after the parts are read.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" PLINKORA_LINKER_PACKS_RELOCATIONS)
function(plinkora_cli_static_link)
  if(TARGET plinkora)
    set_target_properties(plinkora PROPERTIES PLINKORA_STATIC_SYSTEM_LIBRARIES ON)
    set(hidden libicuio.a libicui18n.a libicuuc.a libicudata.a libsqlite3.a libstdc++.a libgcc.a libgcc_eh.a)
    list(JOIN hidden ":" hidden)
    target_link_options(plinkora PRIVATE -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,${hidden}")
    if(PLINKORA_LINKER_PACKS_RELOCATIONS)
      target_link_options(plinkora PRIVATE LINKER:-z,pack-relative-relocs)
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_cli_static_link)
