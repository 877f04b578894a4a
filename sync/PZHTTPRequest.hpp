#pragma once
// A small HTTP client for form POSTs to the service (notes, notebook pages,
// the statistics report): one request run synchronously on the calling
// thread over HTTPS, with a time limit on progress (no byte sent or received
// for timeOutSeconds), cancellable from another thread. PZFormDataRequest
// builds a multipart form body from named values and files.
//
// Every failure ends in error() (the first one wins) and isFinished(). An HTTP
// error status is a failure too: 401 gives code 3, any other status of 400
// or more gives code 8; the reply body stays readable.
//
// Properties may be read and set from another thread while the request
// runs; each access takes the request's lock. Peer and host verification
// are always on; redirects are not followed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.hpp"

class HTTPConnection;

inline constexpr const char* PZHTTPRequestErrorDomain = "com.Your-Company.Your-Product.NetworkError.";
// In a connection failure's user info: true when the peer's certificate was not believed.
inline constexpr const char* PZCertificateRejectedKey = "PZCertificateRejected";

enum PZHTTPRequestErrorType : long {
    ConnectionFailureErrorType = 1,
    RequestTimedOutErrorType = 2,
    AuthenticationErrorType = 3,
    RequestCancelledErrorType = 4,
    UnableToCreateRequestErrorType = 5,
    InternalErrorWhileBuildingRequestType = 6,
    InternalErrorWhileApplyingCredentialsType = 7,
    ServerErrorStatusErrorType = 8,
};

class PZHTTPRequest {
public:
    explicit PZHTTPRequest(std::string url);   // initWithURL
    virtual ~PZHTTPRequest();
    PZHTTPRequest(const PZHTTPRequest&) = delete;
    PZHTTPRequest& operator=(const PZHTTPRequest&) = delete;

    const std::string& url() const { return url_; }
    std::string requestMethod() const;
    void setRequestMethod(const std::string& method);
    // A second value for the same name replaces the first.
    void addRequestHeader(const std::string& name, const std::string& value);
    std::vector<std::pair<std::string, std::string>> requestHeaders() const;
    // Keeps the body and its length, sets "Content-Length"; a non-empty body
    // turns any method but POST and PUT into POST.
    void setPostBody(const std::string& data);
    std::string postBody() const;
    std::uint64_t postLength() const;
    // Longest time without a byte sent or received; 0 or less: no limit. 10 s by default.
    double timeOutSeconds() const;
    void setTimeOutSeconds(double seconds);

    // Marks the body as built; subclasses build it first.
    virtual void buildPostBody();
    // Runs the whole exchange on the calling thread and returns when it is over.
    void start();
    // From any thread: ends the request with error 4 (unless it already failed).
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const;

    // The reply body as UTF-8 text; none when nothing came or it is not UTF-8.
    std::optional<std::string> dataString() const;
    std::string receivedData() const;
    int responseStatusCode() const;
    std::vector<std::pair<std::string, std::string>> responseHeaders() const;
    std::uint64_t contentLength() const;
    std::uint64_t totalBytesRead() const;
    // The error that ended the request; an empty error on success.
    platform::Error error() const;

protected:
    bool haveBuiltPostBody() const;
    // Stores the error unless one is set already; the request is complete.
    void failWithError(long code, const std::string& description, const std::string& underlying = "");

    mutable std::mutex lock_;

private:
    void setPostBodyLocked(const std::string& data);

    const std::string url_;
    std::string requestMethod_ = "GET";
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    std::string postBody_;
    std::uint64_t postLength_ = 0;
    double timeOutSeconds_ = 10.0;
    bool haveBuiltPostBody_ = false;
    std::atomic<bool> cancelled_{false};
    bool complete_ = false;
    std::shared_ptr<HTTPConnection> connection_;
    std::string receivedData_;
    int responseStatusCode_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::uint64_t contentLength_ = 0;
    platform::Error error_;
};

// A multipart form POST: values and files by name, in the order they were first set.
class PZFormDataRequest : public PZHTTPRequest {
public:
    explicit PZFormDataRequest(std::string url) : PZHTTPRequest(std::move(url)) {}

    // A missing value removes the name. Sets the method to POST.
    void setPostValue(const std::optional<std::string>& value, const std::string& key);
    // The file's bytes under its last path component; false (nothing set) when it cannot be read.
    bool setFile(const std::string& filePath, const std::string& key);
    // Bytes under the file name "file".
    void setData(const std::string& data, const std::string& key);

    // Builds the body when there is at least one value or file.
    void buildPostBody() override;

    std::vector<std::pair<std::string, std::string>> postData() const;
    // The boundary of the built body ("0xKhTmLbOuNdArY" unless a value holds it).
    std::string boundary() const;

    static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";

    struct FileEntry {
        std::string data;
        std::string filename;
    };

private:
    std::vector<std::pair<std::string, std::string>> postData_;
    std::vector<std::pair<std::string, FileEntry>> fileData_;
    std::string boundary_ = kBoundary;
};
