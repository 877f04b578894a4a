/*
 * Supplies the error log's path and stamped entries, leaving the writing to FileLoggerBase; the
 * file is opened after construction because a virtual call made in the base constructor would not
 * reach this logFilePath().
 */
#include "shell/ErrorLogger.hpp"


ErrorLogger& ErrorLogger::sharedErrorLogger() {
    static ErrorLogger* logger = [] {
        auto* l = new ErrorLogger();
        l->openLogFile();
        return l;
    }();
    return *logger;
}

ErrorLogger::ErrorLogger() = default;

std::string ErrorLogger::logFilePath() const {
    return documentsFile("plinkora_error.log");
}

bool ErrorLogger::LogNSError(const platform::Error* error) { return FileLoggerBase::LogNSError(error); }

void ErrorLogger::log(const std::string& text) { LogToFileWithTimestamp(text); }
