// libFuzzer target for the saved-search reader (opt-in: configure with clang
// and -DPLINKORA_FUZZ=ON, then build fuzz_savedsearches). An input whose
// first byte is even is a "getSearches" reply, read into searches; an odd
// one is a search's rule string. Each search's condition then goes into a
// statement on a database made from the template, holding one task:
//   SELECT count(*) FROM tasks WHERE <condition> AND 0
// When that prepares, it must be one whole statement and count no task, so
// that no rule text reaches past the condition's own parentheses.

#include <sqlite3.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "fuzz/FuzzFolders.hpp"
#include "lists/PZXMLParser.hpp"
#include "lists/SavedSearch.hpp"
#include "lists/SavedSearchParser.hpp"
#include "store/PlinkoraDB.hpp"

namespace {

void checkCondition(const std::string& condition) {
    // A NUL inside a condition is refused by SQLite as the end of the text;
    // it is its own fault (a NUL never enters a condition), not looked at here.
    if (condition.find('\0') != std::string::npos) return;
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    std::lock_guard<std::recursive_mutex> guard(db.lock());
    std::string sql = "SELECT count(*) FROM tasks WHERE " + condition + " AND 0";
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.sqliteDB(), sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK)
        return;
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail))) __builtin_trap();  // a second statement
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) != 0) __builtin_trap();
    sqlite3_finalize(statement);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzfolders::setUp("fuzz-savedsearches");
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    if (!db.isOpen()) __builtin_trap();
    db.executeSQL("INSERT INTO tasks (title, tag, note) VALUES ('milk', 'shop', 'note')");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        PZXMLParser parser(text);
        SavedSearchParser reader;
        parser.setDelegate(&reader);
        parser.parse();
        for (const auto& search : reader.savedSearchObjects()) checkCondition(search->sql());
    } else {
        auto search = SavedSearch::savedSearch();
        search->setSearch(text);
        checkCondition(search->sql());
    }
    return 0;
}
