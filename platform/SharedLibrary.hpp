#pragma once
// A shared library opened when a part first needs it (dlopen) rather than
// when the process starts, and its functions looked up by name. Kept open for
// the life of the process: its functions stay in use until exit.

#include <string>

namespace platform {

class SharedLibrary {
public:
    // Opens `fileName`; `role` names the library in problems ("the HTTP library").
    SharedLibrary(const char* fileName, std::string role);

    bool isOpen() const { return handle_ != nullptr; }
    // Looks `name` up into `function`; false (and problem() set) when the
    // library is not open or has no such function.
    template <class Function>
    bool bind(const char* name, Function& function) {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }
    // Why the library cannot serve ("" while it can).
    const std::string& problem() const { return problem_; }
    void setProblem(std::string problem) { problem_ = std::move(problem); }
    const std::string& description() const { return description_; }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string description_;   // "the HTTP library libcurl.so.4"
    std::string problem_;
};

// The functions of a library, looked up once by `Load` on first use and kept
// until the process ends; the problem says why it cannot serve ("" when it can).
template <class Functions>
struct LoadedLibrary {
    Functions functions{};
    std::string problem;

    template <LoadedLibrary (*Load)()>
    static const LoadedLibrary& once() {
        static const LoadedLibrary* loaded = new LoadedLibrary(Load());   // never freed: used until exit
        return *loaded;
    }
    const Functions* usable() const { return problem.empty() ? &functions : nullptr; }
};

}  // namespace platform
