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
#
# ICU's data (31 MB of the 50 MB executable) stays linked in. Weighed against
# the system's shared data file (bench_list_start --other_build): linking
# libicudata.so instead makes the loader copy all of its data into the
# executable at every start (a copy relocation: 334 ms and 76 MB a launch);
# a 20 MB build that maps the shared file itself at start (dlopen, then
# udata_setCommonData) started 1-2% slower than this one in turns on the
# same launch, with as many page faults: the pages a launch touches are
# mapped from the page cache either way.
#
# The application stays position independent: linked at a fixed address
# (-no-pie) it started 5-9% quicker (no relocations to apply), but its own
# image would then lie at the same address in every run, and it reads
# replies from the network.
#
# Sections nothing refers to are left out of the executable
# (--gc-sections): the static libraries bring code and tables the
# application never reaches, and every pointer in such a table is one more
# for the loader to relocate at each start (the launch took 18 page faults
# fewer, 310 instead of 328). Only what the libraries were compiled into
# sections of their own can go; the application's own functions stay,
# exported for platform::CallStack.
#
# Once linked, an executable is written again in one pass (a copy that
# replaces it). The linker writes its output in thousands of small pieces,
# and the page cache keeps such a file in single pages; written in one pass
# it is kept in large blocks, which the loader and the first calls map with
# far fewer faults: on the test machines a launch from the build folder took
# 5-10% longer from the linker's file than from the same bytes written once.
# The bytes do not change. `cp` copies in one call (or in large writes);
# `cmake -E copy` would write 4 KB at a time and undo the gain.
function(plinkora_write_in_one_pass target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND cp -f $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.onepass
    COMMAND mv -f $<TARGET_FILE:${target}>.onepass $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" PLINKORA_LINKER_PACKS_RELOCATIONS)
function(plinkora_cli_static_link)
  if(TARGET plinkora)
    set_target_properties(plinkora PROPERTIES PLINKORA_STATIC_SYSTEM_LIBRARIES ON)
    set(hidden libicuio.a libicui18n.a libicuuc.a libicudata.a libsqlite3.a libstdc++.a libgcc.a libgcc_eh.a)
    list(JOIN hidden ":" hidden)
    target_link_options(plinkora PRIVATE -static-libstdc++ -static-libgcc "LINKER:--exclude-libs,${hidden}"
                        LINKER:--gc-sections)
    if(PLINKORA_LINKER_PACKS_RELOCATIONS)
      target_link_options(plinkora PRIVATE LINKER:-z,pack-relative-relocs)
    endif()
    plinkora_write_in_one_pass(plinkora)
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_cli_static_link)
