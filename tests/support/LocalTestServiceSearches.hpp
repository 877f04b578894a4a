#pragma once
// The saved searches of the local test service: the keyed method
// "getSearches", answering every search of the key's account as
// <searches><search id="N" name="...">rule string</search>...</searches>.
// An account keeps its searches in its "searches" record table, each with
// the fields "name" and "search".

#include <string>

#include "tests/support/LocalTestService.hpp"

namespace LocalTestServiceSearches {

// Registers "getSearches" with the service.
void addMethods(LocalTestService& service);
// Adds a search to an account; its server id.
long addSearch(LocalTestService& service, const std::string& email, const std::string& name,
               const std::string& rules);
// Changes a search's name and rule string.
void editSearch(LocalTestService& service, const std::string& email, long id, const std::string& name,
                const std::string& rules);
void removeSearch(LocalTestService& service, const std::string& email, long id);

}  // namespace LocalTestServiceSearches
