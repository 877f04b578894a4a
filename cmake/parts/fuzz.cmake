# Opt-in libFuzzer targets for the readers of outside input, beside the date
# parser's (configure with clang and -DPLINKORA_FUZZ=ON): fuzz_propertylist
# (property lists), fuzz_replies (the service's replies), fuzz_savedsearches
# (the saved-search reply and rule strings), fuzz_archives (the archives of
# the saved navigation state and the recently used groups), fuzz_snippets
# (the shared snippet settings and the snippet and group forms) and
# fuzz_snippetmacros (the snippet macro filler). They link the
# whole system library, which is then built with the fuzzer's coverage
# instrumentation as well as the sanitizers.
if(PLINKORA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(platform PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(plinkora_core PRIVATE -fsanitize=fuzzer-no-link)
  foreach(pair "propertylist:PropertyListFuzzer" "replies:ReplyFuzzer" "savedsearches:SavedSearchFuzzer"
          "archives:ArchiveFuzzer" "snippets:SnippetSettingsFuzzer" "snippetmacros:SnippetMacroFuzzer")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 source)
    add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${source}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE plinkora_core)
    target_compile_definitions(fuzz_${name} PRIVATE PLINKORA_BUNDLE_DIR="${PLINKORA_BUNDLE_DIR}")
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endif()
