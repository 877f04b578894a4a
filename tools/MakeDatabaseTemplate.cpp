// Builds the database template: runs a schema text into a new SQLite file.
// Usage: MakeDatabaseTemplate <schema.sql> <output file>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Returns 2 for wrong usage and 1 for a failure, so a build step can stop on either.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <schema.sql> <output file>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    // Written beside the output and moved into place only when complete.
    std::filesystem::path output(argv[2]);
    std::filesystem::path partial = output;
    partial += ".partial";
    std::error_code ec;
    // The error is not examined here: if the folder is missing, opening the database below fails
    // and reports it.
    std::filesystem::create_directories(output.parent_path(), ec);
    // A partial file left by an interrupted run would already hold tables, and the schema's CREATE
    // statements could fail on them.
    std::filesystem::remove(partial, ec);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s: %s\n", partial.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    // One transaction makes the schema apply as a whole. The schema text must not contain its own
    // BEGIN, since SQLite does not nest transactions.
    std::string script = "BEGIN;\n" + text.str() + "\nCOMMIT;\n";
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "schema failed: %s\n", error ? error : "?");
        sqlite3_free(error);
        sqlite3_close(db);
        std::filesystem::remove(partial, ec);
        return 1;
    }
    sqlite3_close(db);
    std::filesystem::rename(partial, output, ec);
    if (ec) {
        std::fprintf(stderr, "cannot write %s: %s\n", output.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
