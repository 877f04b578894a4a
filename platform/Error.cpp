/*
 * Joins an error's domain, code and description into log text, omitting user info.
 */
#include "platform/Error.hpp"

namespace platform {

std::string Error::description() const {
    return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + description_ + "\"";
}

}  // namespace platform
