/* The bare floor of the list start-up benchmark (bench/list_start.cpp): a
 * program of its own that links SQLite and the C library only. It opens the
 * database read-only, runs the one statement it is given (the folder's rows
 * in the list's order, with the columns a row shows) and writes one line per
 * row, then exits: 0 on success.
 *
 *   list_start_bare DATABASE SQL
 */
#include <sqlite3.h>
#include <stdio.h>
#include <time.h>

static const char* text(sqlite3_stmt* s, int column) {
    const unsigned char* value = sqlite3_column_text(s, column);
    return value ? (const char*)value : "";
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: list_start_bare DATABASE SQL\n", stderr);
        return 2;
    }
    sqlite3* db = NULL;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) return 1;
    sqlite3_stmt* s = NULL;
    if (sqlite3_prepare_v2(db, argv[2], -1, &s, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        char due[16] = "";
        const time_t when = (time_t)sqlite3_column_int64(s, 4);
        if (when) {
            struct tm day;
            strftime(due, sizeof due, "%Y-%m-%d", localtime_r(&when, &day));
        }
        printf("[%c] %s | %s P%d %s %s%s%s\n", sqlite3_column_int(s, 1) ? 'x' : ' ', text(s, 0),
               sqlite3_column_int(s, 2) ? "*" : "-", sqlite3_column_int(s, 3), due, text(s, 5),
               sqlite3_column_int(s, 6) ? " +" : "", sqlite3_column_int(s, 7) ? " note" : "");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (step != SQLITE_DONE) return 1;
    return fflush(stdout) == 0 ? 0 : 1;
}
