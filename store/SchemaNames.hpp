#pragma once
// The names in a database's schema of one type, read with one statement.

#include <set>
#include <string>

struct sqlite3;

// Adds to `names` the names of the schema's objects of `type` ("table",
// "index"). Answers SQLITE_OK, or the result code of the failure (the names
// read before it stay added).
int readSchemaNames(sqlite3* db, const char* type, std::set<std::string>& names);
