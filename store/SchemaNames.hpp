#pragma once
// The names in a database's schema of one type, read with one statement.

#include <string>
#include <vector>

struct sqlite3;

// Appends to `names` the names of the schema's objects of `type` ("table",
// "index"), in the schema's order. Answers SQLITE_OK, or the result code
// of the failure (the names read before it stay appended).
int readSchemaNames(sqlite3* db, const char* type, std::vector<std::string>& names);
