/*
 * Opens a library and looks up its functions, leaving a readable reason in problem_ when either
 * step fails.
 */
#include "platform/SharedLibrary.hpp"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char* fileName, std::string role) : description_(role + " " + fileName) {
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
    handle_ = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        problem_ = description_ + " cannot be loaded" + (why ? std::string(" (") + why + ")" : std::string());
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!handle_) return nullptr;
    void* found = ::dlsym(handle_, name);
    if (!found) problem_ = description_ + " has no function " + name;
    return found;
}

}  // namespace platform
