#pragma once
// A failure as a value: domain, code and a localized description, with an
// optional user-info dictionary. Passed through optional out-parameters.

#include <string>

#include "platform/Value.hpp"

namespace platform {

class Error {
public:
    Error() = default;
    Error(std::string domain, long code, std::string description, Dictionary userInfo = {})
        : domain_(std::move(domain)), code_(code), description_(std::move(description)),
          userInfo_(std::move(userInfo)) {}

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const std::string& localizedDescription() const { return description_; }
    const Dictionary& userInfo() const { return userInfo_; }

    // True for an error that was set (a default-constructed Error is "no error").
    explicit operator bool() const { return !domain_.empty() || code_ != 0 || !description_.empty(); }

    // "Error Domain=<domain> Code=<code> \"<description>\"", as logs show errors.
    std::string description() const;

private:
    std::string domain_;
    long code_ = 0;
    std::string description_;
    Dictionary userInfo_;
};

// Sets *slot when the caller gave one; a convenience for out-parameters.
inline void setError(Error* slot, Error error) {
    if (slot) *slot = std::move(error);
}

}  // namespace platform
