/*
 * Serves a per-account record table as XML to clients and lets a test change such a table
 * directly. The handler builds its answer from the table at request time, while the other
 * functions reach it through withAccount and stamp each change with service.now().
 */
#include "tests/support/LocalTestServiceSearches.hpp"

namespace LocalTestServiceSearches {

namespace {
constexpr const char* kKind = "searches";
}  // namespace

void addMethods(LocalTestService& service) {
    service.addMethod("getSearches", [](const LocalTestService::Request&, LocalTestService::Account* account) {
        std::string body = "<searches>";
        for (const auto& [id, record] : account->kinds[kKind].records) {
            // A field the record lacks reads as an empty string, so the search is still listed,
            // with name="" or no text.
            const auto field = [&record = record](const char* name) {
                auto it = record.fields.find(name);
                return it == record.fields.end() ? std::string() : it->second;
            };
            body += "<search id=\"" + std::to_string(id) + "\" name=\"" + LocalTestService::xmlEscape(field("name")) +
                    "\">" + LocalTestService::xmlEscape(field("search")) + "</search>";
        }
        return LocalTestService::xml(body + "</searches>");
    });
}

long addSearch(LocalTestService& service, const std::string& email, const std::string& name,
               const std::string& rules) {
    // Filled in by the callback through its reference capture; it stays 0 if the callback is not
    // run.
    long id = 0;
    service.withAccount(email, [&](LocalTestService::Account& account) {
        id = account.kinds[kKind].add({{"name", name}, {"search", rules}}, service.now()).id;
    });
    return id;
}

void editSearch(LocalTestService& service, const std::string& email, long id, const std::string& name,
                const std::string& rules) {
    service.withAccount(email, [&](LocalTestService::Account& account) {
        // Both fields are passed each time, so a caller changing one must repeat the other.
        account.kinds[kKind].edit(id, {{"name", name}, {"search", rules}}, service.now());
    });
}

void removeSearch(LocalTestService& service, const std::string& email, long id) {
    service.withAccount(email, [&](LocalTestService::Account& account) {
        account.kinds[kKind].remove(id, service.now());
    });
}

}  // namespace LocalTestServiceSearches
