#pragma once
// How often each of the five help hints has been shown ("UserHelpCounts" in
// the user defaults); a hint's text is answered only while it has been shown
// fewer than twice.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PZUserHelpManager {
public:
    static PZUserHelpManager& sharedUserHelpManager();

    long helpCountForKey(long key);
    std::optional<std::string> userHelpStringForKey(long key);
    void incrementHelpCountForKey(long key);
    void resetHelpCounts();

    std::vector<long> userHelpCounts() const;

private:
    PZUserHelpManager();
    void reload();
    long countForKeyLocked(long key);
    mutable std::mutex lock_;
    std::vector<long> userHelpCounts_;
};
