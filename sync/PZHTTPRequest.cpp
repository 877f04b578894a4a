#include "sync/PZHTTPRequest.hpp"

#include <fstream>
#include <sstream>

#include "shell/TextUtf8.hpp"
#include "sync/HTTPConnection.hpp"

namespace {
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

template <typename Entry>
void setOrReplace(std::vector<std::pair<std::string, Entry>>& list, const std::string& key, Entry value) {
    for (auto& entry : list)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    list.emplace_back(key, std::move(value));
}
}  // namespace

PZHTTPRequest::PZHTTPRequest(std::string url) : url_(std::move(url)) {}
PZHTTPRequest::~PZHTTPRequest() = default;

std::string PZHTTPRequest::requestMethod() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requestMethod_;
}
void PZHTTPRequest::setRequestMethod(const std::string& method) {
    std::lock_guard<std::mutex> guard(lock_);
    requestMethod_ = method;
}

void PZHTTPRequest::addRequestHeader(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& header : requestHeaders_)
        if (sameName(header.first, name)) {
            header.second = value;
            return;
        }
    requestHeaders_.emplace_back(name, value);
}

std::vector<std::pair<std::string, std::string>> PZHTTPRequest::requestHeaders() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requestHeaders_;
}

void PZHTTPRequest::setPostBodyLocked(const std::string& data) {
    postBody_ = data;
    postLength_ = data.size();
    std::string length = std::to_string(postLength_);
    bool replaced = false;
    for (auto& header : requestHeaders_)
        if (sameName(header.first, "Content-Length")) {
            header.second = length;
            replaced = true;
        }
    if (!replaced) requestHeaders_.emplace_back("Content-Length", length);
    if (!data.empty() && requestMethod_ != "POST" && requestMethod_ != "PUT") requestMethod_ = "POST";
}

void PZHTTPRequest::setPostBody(const std::string& data) {
    std::lock_guard<std::mutex> guard(lock_);
    setPostBodyLocked(data);
}

std::string PZHTTPRequest::postBody() const {
    std::lock_guard<std::mutex> guard(lock_);
    return postBody_;
}
std::uint64_t PZHTTPRequest::postLength() const {
    std::lock_guard<std::mutex> guard(lock_);
    return postLength_;
}
double PZHTTPRequest::timeOutSeconds() const {
    std::lock_guard<std::mutex> guard(lock_);
    return timeOutSeconds_;
}
void PZHTTPRequest::setTimeOutSeconds(double seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    timeOutSeconds_ = seconds;
}

void PZHTTPRequest::buildPostBody() {
    std::lock_guard<std::mutex> guard(lock_);
    haveBuiltPostBody_ = true;
}
bool PZHTTPRequest::haveBuiltPostBody() const {
    std::lock_guard<std::mutex> guard(lock_);
    return haveBuiltPostBody_;
}

bool PZHTTPRequest::isFinished() const {
    std::lock_guard<std::mutex> guard(lock_);
    return complete_;
}

void PZHTTPRequest::failWithError(long code, const std::string& description, const std::string& underlying) {
    std::lock_guard<std::mutex> guard(lock_);
    complete_ = true;
    if (error_) return;
    platform::Dictionary info;
    if (!underlying.empty()) info["NSUnderlyingError"] = platform::Value(underlying);
    error_ = platform::Error(PZHTTPRequestErrorDomain, code, description, std::move(info));
}

void PZHTTPRequest::cancel() {
    cancelled_.store(true);
    failWithError(RequestCancelledErrorType, "The request was cancelled");
    std::shared_ptr<HTTPConnection> running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        running = connection_;
        receivedData_.clear();
        responseHeaders_.clear();
    }
    if (running) running->cancel();
}

void PZHTTPRequest::start() {
    if (!haveBuiltPostBody()) buildPostBody();
    std::shared_ptr<HTTPConnection> connection;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (cancelled_.load()) return;
        complete_ = false;
        receivedData_.clear();
        responseHeaders_.clear();
        responseStatusCode_ = 0;
        contentLength_ = 0;
        if (HTTPConnection::hostOfURL(url_).empty()) {
            complete_ = true;
            error_ = platform::Error(PZHTTPRequestErrorDomain, UnableToCreateRequestErrorType,
                                     "Unable to create request (bad url?)");
            return;
        }
        connection = std::make_shared<HTTPConnection>(url_);
        connection->setMethod(requestMethod_);
        connection->setHeaders(requestHeaders_);
        connection->setBody(postBody_);
        connection->setIdleTimeout(timeOutSeconds_);
        connection_ = connection;
    }

    HTTPConnection::Outcome outcome = connection->perform();

    {
        std::lock_guard<std::mutex> guard(lock_);
        connection_.reset();
        if (!cancelled_.load()) {
            receivedData_ = connection->responseBody();
            responseHeaders_ = connection->responseHeaders();
            responseStatusCode_ = static_cast<int>(connection->statusCode());
            for (const auto& [name, value] : responseHeaders_)
                if (sameName(name, "Content-Length")) contentLength_ = std::strtoull(value.c_str(), nullptr, 10);
        }
    }
    switch (outcome) {
        case HTTPConnection::Outcome::Finished:
            break;
        case HTTPConnection::Outcome::TimedOut:
            failWithError(RequestTimedOutErrorType, "The request timed out");
            return;
        case HTTPConnection::Outcome::Cancelled:
            failWithError(RequestCancelledErrorType, "The request was cancelled");
            return;
        case HTTPConnection::Outcome::BadURL:
            failWithError(UnableToCreateRequestErrorType, "Unable to create request (bad url?)",
                          connection->failureText());
            return;
        case HTTPConnection::Outcome::SetupFailed:
            failWithError(InternalErrorWhileBuildingRequestType, "Unable to create read stream",
                          connection->failureText());
            return;
        case HTTPConnection::Outcome::ConnectionFailed:
            failWithError(ConnectionFailureErrorType, "A connection failure occurred", connection->failureText());
            return;
    }
    int status = responseStatusCode();
    if (status == 401) {
        failWithError(AuthenticationErrorType, "Authentication needed");
    } else if (status >= 400) {
        failWithError(ServerErrorStatusErrorType, "The server answered with HTTP status " + std::to_string(status));
    } else {
        std::lock_guard<std::mutex> guard(lock_);
        complete_ = true;
    }
}

std::optional<std::string> PZHTTPRequest::dataString() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (receivedData_.empty() || !textutf8::isValid(receivedData_)) return std::nullopt;
    return receivedData_;
}
std::string PZHTTPRequest::receivedData() const {
    std::lock_guard<std::mutex> guard(lock_);
    return receivedData_;
}
int PZHTTPRequest::responseStatusCode() const {
    std::lock_guard<std::mutex> guard(lock_);
    return responseStatusCode_;
}
std::vector<std::pair<std::string, std::string>> PZHTTPRequest::responseHeaders() const {
    std::lock_guard<std::mutex> guard(lock_);
    return responseHeaders_;
}
std::uint64_t PZHTTPRequest::contentLength() const {
    std::lock_guard<std::mutex> guard(lock_);
    return contentLength_;
}
std::uint64_t PZHTTPRequest::totalBytesRead() const {
    std::lock_guard<std::mutex> guard(lock_);
    return receivedData_.size();
}
platform::Error PZHTTPRequest::error() const {
    std::lock_guard<std::mutex> guard(lock_);
    return error_;
}

// ---- PZFormDataRequest ------------------------------------------------------

void PZFormDataRequest::setPostValue(const std::optional<std::string>& value, const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!value) {
            std::erase_if(postData_, [&](const auto& e) { return e.first == key; });
        } else {
            setOrReplace(postData_, key, *value);
        }
    }
    setRequestMethod("POST");
}

bool PZFormDataRequest::setFile(const std::string& filePath, const std::string& key) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::size_t slash = filePath.find_last_of('/');
    std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    {
        std::lock_guard<std::mutex> guard(lock_);
        setOrReplace(fileData_, key, FileEntry{bytes.str(), name});
    }
    setRequestMethod("POST");
    return true;
}

void PZFormDataRequest::setData(const std::string& data, const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        setOrReplace(fileData_, key, FileEntry{data, "file"});
    }
    setRequestMethod("POST");
}

std::vector<std::pair<std::string, std::string>> PZFormDataRequest::postData() const {
    std::lock_guard<std::mutex> guard(lock_);
    return postData_;
}

std::string PZFormDataRequest::boundary() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boundary_;
}

void PZFormDataRequest::buildPostBody() {
    std::unique_lock<std::mutex> guard(lock_);
    if (postData_.empty() && fileData_.empty()) {
        guard.unlock();
        PZHTTPRequest::buildPostBody();
        return;
    }
    // A boundary that no part holds: the fixed one, else the first free numbered form of it.
    auto holds = [&](const std::string& b) {
        for (const auto& [name, value] : postData_)
            if (name.find(b) != std::string::npos || value.find(b) != std::string::npos) return true;
        for (const auto& [name, file] : fileData_)
            if (name.find(b) != std::string::npos || file.filename.find(b) != std::string::npos ||
                file.data.find(b) != std::string::npos)
                return true;
        return false;
    };
    boundary_ = kBoundary;
    for (int n = 1; holds(boundary_); ++n) boundary_ = std::string(kBoundary) + "-" + std::to_string(n);

    const std::string separator = "\r\n--" + boundary_ + "\r\n";
    std::string body = "--" + boundary_ + "\r\n";
    for (std::size_t i = 0; i < postData_.size(); ++i) {
        body += "Content-Disposition: form-data; name=\"" + postData_[i].first + "\"\r\n\r\n";
        body += postData_[i].second;
        if (i + 1 < postData_.size() || !fileData_.empty()) body += separator;
    }
    for (std::size_t i = 0; i < fileData_.size(); ++i) {
        const auto& [name, file] = fileData_[i];
        body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file.filename + "\"\r\n";
        body += "Content-Type: application/octet-stream\r\n\r\n";
        body += file.data;
        if (i + 1 < fileData_.size()) body += separator;
    }
    body += "\r\n--" + boundary_ + "--\r\n";

    std::string contentType = "multipart/form-data; boundary=" + boundary_;
    guard.unlock();
    addRequestHeader("Content-Type", contentType);
    setPostBody(body);
    PZHTTPRequest::buildPostBody();
}
