#pragma once
// The domain and codes of the system's own error objects.

inline constexpr const char* PZPlinkoraErrorDomain = "PZPlinkoraErrorDomain";

enum PZPlinkoraErrorCode : long {
    PZErrorCancelled = 5,
    PZErrorNoNetwork = 6,
    PZErrorServiceReply = 7,
    PZErrorStatementFailed = 8,   // preparing (or running) an SQL statement failed
    PZErrorFolderNotFound = 36,
    PZErrorNameInUse = 99,
};
