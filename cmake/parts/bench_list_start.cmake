# The list start-up benchmark's bare floor (bench/bare/list_rows.c): a
# program of its own that links SQLite only, so that it loads no more than
# a plain listing of the rows needs. Not named bench_*: it is not a benchmark
# that scripts/bench.sh runs, but the process bench_list_start starts.
# Deferred: bench_list_start is defined by the main file after the parts.
function(plinkora_bench_list_start_bare)
  if(TARGET bench_list_start)
    add_executable(list_start_bare ${CMAKE_SOURCE_DIR}/bench/bare/list_rows.c)
    target_link_libraries(list_start_bare PRIVATE PkgConfig::SQLITE3)
    # Cached as the application is (cmake/parts/cli_static_link.cmake).
    plinkora_write_in_one_pass(list_start_bare)
    add_dependencies(bench_list_start list_start_bare)
    target_compile_definitions(bench_list_start PRIVATE
      PLINKORA_BARE_LIST_EXECUTABLE="$<TARGET_FILE:list_start_bare>")
    # The second floor: the sqlite3 shell listing the same rows (skipped where it is not installed).
    find_program(PLINKORA_SQLITE_SHELL sqlite3)
    if(PLINKORA_SQLITE_SHELL)
      target_compile_definitions(bench_list_start PRIVATE PLINKORA_SQLITE_SHELL="${PLINKORA_SQLITE_SHELL}")
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL plinkora_bench_list_start_bare)
