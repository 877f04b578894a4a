#pragma once
// The error log: plinkora_error.log in the documents folder, one time-stamped
// line per entry.

#include <string>

#include "platform/Error.hpp"

class ErrorLogger {
public:
    static ErrorLogger& sharedErrorLogger();

    // With no error, writes nothing and returns true; otherwise appends the
    // error's localized description as one stamped line and returns false.
    bool LogNSError(const platform::Error* error);
    // Appends one stamped line.
    void log(const std::string& text);

    class Impl;

private:
    ErrorLogger();
};
