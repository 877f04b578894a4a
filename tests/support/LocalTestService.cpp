#include "tests/support/LocalTestService.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/Clock.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"
#include "tests/support/TestCertificates.hpp"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX only; a plus sign stays a plus. A percent sign without two hex digits after it is
// copied as it stands, so "%41%4" gives "A%4".
std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Fields are separated by semicolons, not ampersands. The split comes before the decoding, so a
// value may hold %3B or %3D without being cut. Empty parts are dropped and a part without "=" gets
// an empty value: "a=1;;b" gives (a, 1) and (b, ""). Order and duplicates are kept.
std::vector<std::pair<std::string, std::string>> splitFields(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t from = 0;
    // The "<=" lets a query that ends in a separator take one more turn with an empty part; from
    // then lies past the size and the loop ends.
    while (from <= query.size()) {
        std::size_t end = query.find(';', from);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(from, end - from);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            if (eq == std::string::npos)
                fields.emplace_back(percentDecode(part), "");
            else
                fields.emplace_back(percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1)));
        }
        from = end + 1;
    }
    return fields;
}

// Sixteen hex digits. The generator is shared by the server's threads, hence its own lock.
std::string randomToken() {
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 16; ++i) t += hex[rng() % 16];
    return t;
}

}  // namespace

// ---- requests and records ---------------------------------------------------

bool LocalTestService::Request::has(const std::string& name) const {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

// The first field of that name wins. A missing field and an empty one both give "", so only has()
// tells them apart.
std::string LocalTestService::Request::field(const std::string& name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return "";
}

// The record takes the current nextID and the counter moves on, so a removed record's number is
// not given out again by this table. Raising changes is what makes changedAfter() drop its kept
// order.
LocalTestService::Record& LocalTestService::RecordTable::add(std::map<std::string, std::string> fields, long now) {
    Record& r = records[nextID];
    r.id = nextID++;
    r.fields = std::move(fields);
    r.added = r.modified = now;
    lastEdit = std::max(lastEdit, now);
    ++changes;
    return r;
}

// Merges: fields that are not named keep their values. An unknown id returns false and leaves the
// times and the change count alone.
bool LocalTestService::RecordTable::edit(long id, const std::map<std::string, std::string>& fields, long now) {
    Record* r = find(id);
    if (!r) return false;
    for (const auto& [k, v] : fields) r->fields[k] = v;
    r->modified = now;
    lastEdit = std::max(lastEdit, now);
    ++changes;
    return true;
}

// The id and the time of removal stay in deleted after the record itself is gone. Removing an id
// twice returns false the second time and adds no second entry.
bool LocalTestService::RecordTable::remove(long id, long now) {
    if (records.erase(id) == 0) return false;
    deleted.emplace_back(id, now);
    lastDelete = std::max(lastDelete, now);
    ++changes;
    return true;
}

// Ids of the records modified strictly later than the given time, oldest change first and by id
// within the same second, so that the order is stable. The list is kept and reused while both the
// change count and the time are the same; code that alters records directly must raise changes
// too, or an old list comes back. The returned reference is overwritten by the next call that has
// to build a new list.
const std::vector<long>& LocalTestService::RecordTable::changedAfter(long after) const {
    ChangedOrder& order = changedOrder_;
    if (order.made && order.changes == changes && order.after == after) return order.ids;
    std::vector<const Record*> matching;
    for (const auto& [id, r] : records)
        if (r.modified > after) matching.push_back(&r);
    std::sort(matching.begin(), matching.end(), [](const Record* a, const Record* b) {
        return a->modified != b->modified ? a->modified < b->modified : a->id < b->id;
    });
    order = {changes, after, true, {}};
    order.ids.reserve(matching.size());
    for (const Record* r : matching) order.ids.push_back(r->id);
    return order.ids;
}

LocalTestService::Record* LocalTestService::RecordTable::find(long id) {
    auto it = records.find(id);
    return it == records.end() ? nullptr : &it->second;
}

// ---- helpers ------------------------------------------------------------------

void LocalTestService::appendEscaped(std::string& out, std::string_view text) {
    // One pass over the source text, so the ampersand of an entity just written is not escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
}

std::string LocalTestService::xmlEscape(const std::string& text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

// Only the text is escaped; the name goes in raw and must already be a valid element name.
void LocalTestService::appendElement(std::string& out, std::string_view name, std::string_view text) {
    out += '<';
    out += name;
    out += '>';
    appendEscaped(out, text);
    out += "</";
    out += name;
    out += '>';
}

std::string LocalTestService::element(const std::string& name, const std::string& text) {
    std::string out;
    appendElement(out, name, text);
    return out;
}

// answer() recognizes a reply by exactly this declaration at its start when it swaps the encoding
// or adds text outside the root, so replies meant for those switches must be built here.
LocalTestService::Reply LocalTestService::xml(const std::string& body) {
    Reply r;
    r.body = kXMLDeclaration + body + "\n";
    return r;
}

LocalTestService::Reply LocalTestService::error(const std::string& text) { return xml(element("error", text)); }

std::string LocalTestService::md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// The client must arrive at the same text by itself: getToken hands out only the token and files
// the key under this value. The password enters as its MD5 in lower-case hex.
std::string LocalTestService::sessionKey(const std::string& password, const std::string& token,
                                         const std::string& userid) {
    return md5Hex(md5Hex(password) + token + userid);
}

long LocalTestService::now() const { return static_cast<long>(std::floor(preciseNow())); }

// The offset shifts the service's time alone. Record times, key expiry and the due time of late
// calls follow it; the waits in stallCall() and dispatch() run on real time.
double LocalTestService::preciseNow() const { return platform::Clock::shared().now() + clockOffset_.load(); }

void LocalTestService::setClockOffset(double seconds) { clockOffset_.store(seconds); }

// ---- life ----------------------------------------------------------------------

LocalTestService::LocalTestService(bool strangerCertificate) : strangerCertificate_(strangerCertificate) {
    // A client that gave up closes its end while a stalled answer is still to be written.
    ::signal(SIGPIPE, SIG_IGN);
    // The methods are filled in before start(), while no server thread exists yet that could read
    // them, so these writes take no lock.
    addBuiltInMethods();
    addRecordMethods();
    start();
}

// Stalled and delayed calls have to be woken before stop(), which waits for the server to end and
// would otherwise sit out their remaining time. stopping_ is set under the mutex so that a call
// about to wait cannot miss it.
LocalTestService::~LocalTestService() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stallReleased_.notify_all();
    stop();
}

void LocalTestService::start() {
    const auto& certificates = TestCertificates::shared();
    server_ = std::make_unique<httplib::SSLServer>(
        (strangerCertificate_ ? certificates.strangerCertificateFile() : certificates.certificateFile()).c_str(),
        (strangerCertificate_ ? certificates.strangerKeyFile() : certificates.keyFile()).c_str());
    // One request per connection: the next call has to connect anew, and no idle connection keeps
    // a server thread busy.
    server_->set_keep_alive_max_count(1);
    server_->set_read_timeout(2, 0);
    server_->set_write_timeout(2, 0);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Request request;
        request.httpMethod = req.method;
        request.path = req.path;
        if (req.method == "GET") {
            // The query is cut from the raw target, because the library's own parsing splits at
            // ampersands while the fields here are parted by semicolons.
            std::size_t q = req.target.find('?');
            request.query = q == std::string::npos ? "" : req.target.substr(q + 1);
            request.fields = splitFields(request.query);
        } else {
            // Multipart parts are taken as they are, without percent decoding; a body without
            // parts is read like a query.
            for (const auto& [name, part] : req.files) request.fields.emplace_back(name, part.content);
            if (req.files.empty()) request.fields = splitFields(req.body);
        }
        request.method = request.field("method");
        Reply reply = dispatch(request);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value.c_str());
        if (reply.pieces > 1 && !reply.body.empty()) {
            // The provider runs after this handler has returned, so it shares ownership of the
            // body instead of referring to the local reply.
            auto body = std::make_shared<std::string>(reply.body);
            // Rounded up, so the body fits into the asked number of pieces: 100 bytes in 6 pieces
            // gives (100 + 5) / 6 = 17, that is five pieces of 17 and a last one of 15. A very
            // short body may take fewer pieces.
            std::size_t piece = (body->size() + static_cast<std::size_t>(reply.pieces) - 1) / static_cast<std::size_t>(reply.pieces);
            auto pause = std::chrono::duration<double>(reply.pauseSeconds);
            res.set_content_provider(body->size(), reply.contentType.c_str(),
                                     [body, piece, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // No pause before the first piece: the client sees the
                                         // answer begin at once and then slow down.
                                         if (offset > 0) std::this_thread::sleep_for(pause);
                                         std::size_t n = std::min(piece, body->size() - offset);
                                         return sink.write(body->data() + offset, n);
                                     });
        } else if (!reply.body.empty() || reply.status == 200) {
            // The body moves over: a long reply is not copied once more.
            res.set_content("", 0, reply.contentType.c_str());
            res.body = std::move(reply.body);
        }
    };
    server_->Get("/api_iphone.php", handle);
    server_->Post("/api_iphone.php", handle);
    // The usage report: recorded with the calls, answered with an empty page.
    server_->Post(kStatisticsPath, handle);
    addHTTPRoutes();
    // The first start takes any free port; a later one binds the same port again, so that the
    // address a client was given holds after refuseConnections(false).
    if (port_ == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else if (!server_->bind_to_port("127.0.0.1", port_)) {
        port_ = -1;
    }
    if (port_ <= 0) throw std::runtime_error("the local test service cannot listen");
    // The thread holds a plain pointer to the server, which is why stop() joins it before the
    // server is destroyed.
    listener_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // stop() only reaches a server that runs: wait until it does.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Does nothing when the server is already stopped, so the destructor may follow
// refuseConnections(true). Accounts, keys, records and injections are kept, since they belong to
// this object and not to the server.
void LocalTestService::stop() {
    if (!server_) return;
    server_->stop();
    if (listener_.joinable()) listener_.join();
    server_.reset();
}

void LocalTestService::refuseConnections(bool refuse) {
    if (refuse) {
        // Waiting calls are let go first; stop() would otherwise wait for them.
        releaseStalls();
        stop();
    } else if (!server_)
        start();
}

std::string LocalTestService::address() const { return "https://127.0.0.1:" + std::to_string(port_); }

// The client is told to trust the same authority even if this service was made with the stranger
// certificate.
void LocalTestService::useForClient() const {
    HTTPConnection::setTrustedCertificatesFile(TestCertificates::shared().authorityFile());
    Network::setServiceAddress(address());
}

// ---- accounts -------------------------------------------------------------------

std::string LocalTestService::addAccount(const std::string& email, const std::string& password,
                                         const std::string& userid) {
    std::lock_guard<std::mutex> lock(mutex_);
    Account a;
    a.email = email;
    a.password = password;
    // An account already filed under this email is replaced. Its record counters are not aligned
    // here; the next method call or withAccount() does that.
    a.userid = userid.empty() ? std::to_string(nextUserID_++) : userid;
    accounts_[email] = a;
    return a.userid;
}

std::optional<LocalTestService::Account> LocalTestService::account(const std::string& email) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = accounts_.find(email);
    if (it == accounts_.end()) return std::nullopt;
    return it->second;
}

// For callers that already hold mutex_, such as the method handlers; account() takes the lock
// itself and returns a copy.
LocalTestService::Account* LocalTestService::accountByEmail(const std::string& email) {
    auto it = accounts_.find(email);
    return it == accounts_.end() ? nullptr : &it->second;
}

void LocalTestService::setBlocked(const std::string& email, bool blocked) {
    withAccount(email, [blocked](Account& a) { a.blocked = blocked; });
}

// The change runs with mutex_ held, so it must not call a member that locks. Aligning before it
// gives new records the shared next number; aligning after it moves the other accounts past the
// numbers just used. An unknown email is ignored.
void LocalTestService::withAccount(const std::string& email, const std::function<void(Account&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    Account* a = accountByEmail(email);
    if (!a) return;
    alignNumbers();
    change(*a);
    alignNumbers();
}

void LocalTestService::numberAcrossAccounts(bool across) {
    std::lock_guard<std::mutex> lock(mutex_);
    acrossAccounts_ = across;
    alignNumbers();
}

// Raises the counters of the listed kinds in all accounts to the highest one. If one account's
// tasks stand at 5 and another's at 3, all go to 5; once a task takes 5, the next call here moves
// all to 6. nextAcross_ only grows. The caller holds mutex_.
void LocalTestService::alignNumbers() {
    if (!acrossAccounts_) return;
    // Every kind a record can be made in, made now if need be, so that a
    // table made later cannot start below the numbers given.
    static const char* const kinds[] = {"folders", "contexts", "goals", "locations", "tasks", "notes"};
    for (auto& [email, account] : accounts_)
        for (const char* kind : kinds) nextAcross_ = std::max(nextAcross_, account.kinds[kind].nextID);
    for (auto& [email, account] : accounts_)
        for (const char* kind : kinds) account.kinds[kind].nextID = nextAcross_;
}

// Used up by the next getToken that succeeds; after that tokens are random again.
void LocalTestService::setNextToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextToken_ = token;
}

void LocalTestService::invalidateSessionKeys() {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.clear();
}

// Applies to keys already issued as well, since answer() adds the lifetime when it checks a key,
// not when the key is made.
void LocalTestService::setKeyLifetime(long seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    keyLifetime_ = seconds;
}

// ---- calls and faults -------------------------------------------------------------

std::vector<LocalTestService::Request> LocalTestService::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// Counts calls as they arrived, including those met by a fault. A late call counts once, on
// arrival, and not again when it is carried out.
int LocalTestService::callCount(const std::string& method) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Request& r) { return r.method == method; }));
}

void LocalTestService::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// A handler of the same name is replaced, a built-in one too. It runs with mutex_ held, and gets a
// null account unless the method needs a key.
void LocalTestService::addMethod(const std::string& name, Handler handler, bool needsKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    methods_[name] = Method{std::move(handler), needsKey};
}

// The method "*" matches any call. Injections are tried in the order they were added and a call
// uses only the first match, so a second one for the same method waits until the first has run
// out.
void LocalTestService::injectFault(const std::string& method, Fault fault, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    injections_.push_back(Injection{method, fault, {}, times});
}

void LocalTestService::injectReply(const std::string& method, Reply reply, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    injections_.push_back(Injection{method, std::nullopt, std::move(reply), times});
}

void LocalTestService::clearInjections() {
    std::lock_guard<std::mutex> lock(mutex_);
    injections_.clear();
}

// The method is carried out at once and only its answer is held back; with makeLate() the work
// itself comes later.
void LocalTestService::delayAnswer(const std::string& method, double seconds, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    Injection delayed{method, std::nullopt, {}, times};
    delayed.delaySeconds = seconds;
    injections_.push_back(std::move(delayed));
}

// The caller gets a stalled call, while the request is kept and takes effect only after the given
// time. It plays a call that the client has given up on and that still reaches the service.
void LocalTestService::makeLate(const std::string& method, double seconds, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    Injection late{method, std::nullopt, {}, times};
    late.lateSeconds = seconds;
    injections_.push_back(std::move(late));
}

int LocalTestService::lateCallsWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(lateCalls_.size());
}

// There is no timer: due calls are carried out when the next call arrives, before that call is
// answered, so it already sees their effect. Moving the clock offset can make them due. Their
// replies are dropped.
void LocalTestService::carryOutLateCalls(std::unique_lock<std::mutex>& lock) {
    const double now = preciseNow();
    for (auto it = lateCalls_.begin(); it != lateCalls_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        answer(it->request, lock);
        it = lateCalls_.erase(it);
    }
}

// Waits without holding the mutex, so other calls go on meanwhile. The generation noted here means
// that a release ends only the stalls already waiting; a call that stalls afterwards waits for the
// next release. After 30 seconds, a release or the service's end, the answer is an empty 503.
LocalTestService::Reply LocalTestService::stallCall(std::unique_lock<std::mutex>& lock) {
    const long generation = stallGeneration_;
    stallReleased_.wait_for(lock, std::chrono::seconds(30), [&] { return stopping_ || stallGeneration_ != generation; });
    Reply r;
    r.status = 503;
    return r;
}

void LocalTestService::releaseStalls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++stallGeneration_;
    }
    stallReleased_.notify_all();
}

void LocalTestService::beforeNextCall(const std::string& method, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    beforeCalls_.emplace_back(method, std::move(action));
}

// The call is recorded before anything else, so calls() also shows the ones that stall or fail.
// Then come the late calls, one queued action and one injection, in this order.
LocalTestService::Reply LocalTestService::dispatch(Request& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    calls_.push_back(request);
    carryOutLateCalls(lock);
    for (auto it = beforeCalls_.begin(); it != beforeCalls_.end(); ++it) {
        if (it->first != request.method && it->first != "*") continue;
        // The action is taken out of the list before the lock is let go, because the action or
        // another call may change the list and leave the iterator invalid. It runs unlocked so
        // that it can use the service's locking members, and the loop ends after it for the same
        // reason.
        auto action = std::move(it->second);
        beforeCalls_.erase(it);
        lock.unlock();
        action();
        lock.lock();
        break;
    }

    std::optional<Injection> injection;
    for (auto it = injections_.begin(); it != injections_.end(); ++it) {
        if (it->method != "*" && it->method != request.method) continue;
        // Copied, since the entry may be erased on the next line. A count of 0 or less still
        // applies once.
        injection = *it;
        if (--it->times <= 0) injections_.erase(it);
        break;
    }
    if (!injection) return answer(request, lock);
    if (injection->lateSeconds > 0) {
        lateCalls_.push_back(LateCall{request, preciseNow() + injection->lateSeconds});
        return stallCall(lock);
    }
    if (injection->delaySeconds > 0) {
        // The reply is worked out before the wait, so other calls see its effects while this
        // client is still waiting. A release sends this reply early instead of a 503.
        Reply r = answer(request, lock);
        const long generation = stallGeneration_;
        stallReleased_.wait_for(lock, std::chrono::duration<double>(injection->delaySeconds),
                                [&] { return stopping_ || stallGeneration_ != generation; });
        return r;
    }
    // Neither a fault nor a wait was set, so this is an injectReply(): it goes out as given,
    // without running the method or passing through the rewriting in answer().
    if (!injection->fault) return injection->reply;
    switch (*injection->fault) {
        case Fault::Stall:
            return stallCall(lock);
        case Fault::ServerErrorEmpty: {
            Reply r;
            r.status = 500;
            return r;
        }
        case Fault::TruncatedXML: {
            // The method does its work, and only half of its answer arrives: the client cannot
            // tell from the reply whether the change was made.
            Reply r = answer(request, lock);
            r.body = r.body.substr(0, r.body.size() / 2);
            return r;
        }
        case Fault::MalformedBytes: {
            Reply r;
            // The length is given because the text holds NUL characters, at which the string would
            // otherwise end.
            r.body = std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe<<&&", 22);
            return r;
        }
        case Fault::KeyDidNotValidate:
            return error("key did not validate");
        case Fault::Trickle: {
            // A correct answer, sent slowly: with a body of 600 bytes, six pieces of 100 with five
            // pauses, about half a second in all.
            Reply r = answer(request, lock);
            r.pieces = 6;
            r.pauseSeconds = 0.1;
            return r;
        }
    }
    return answer(request, lock);
}

// The caller must hold mutex_; the unnamed lock parameter stands for that and is not used.
LocalTestService::Reply LocalTestService::answer(const Request& request, std::unique_lock<std::mutex>&) {
    if (request.path == kStatisticsPath) return Reply{};
    // The method's reply, or the service's error; either is written as the switches below say.
    Reply reply = [&] {
        auto m = methods_.find(request.method);
        if (m == methods_.end()) return error("Unknown method");
        Account* account = nullptr;
        if (m->second.needsKey) {
            auto k = keys_.find(request.field("key"));
            // A key still holds in the last second of its lifetime: issued at 1000 with a lifetime
            // of 60, it works at 1060 and fails at 1061. An unknown key gets the same error as an
            // expired one.
            if (k == keys_.end() || now() > k->second.issued + keyLifetime_) return error("key did not validate");
            account = accountByEmail(k->second.email);
            if (!account) return error("key did not validate");
        }
        alignNumbers();
        Reply methodReply = m->second.handler(request, account);
        alignNumbers();
        return methodReply;
    }();
    // The character references are written first, so text that the later steps add outside the
    // root stays exactly as the test gave it.
    if (characterReferences_) reply.body = withCharacterReferences(reply.body);
    if (!declaredEncoding_.empty() && reply.body.rfind(kXMLDeclaration, 0) == 0) {
        // Only the label changes, here and in the content type; the bytes of the body are not
        // converted.
        reply.body.replace(0, std::strlen(kXMLDeclaration),
                           "<?xml version=\"1.0\" encoding=\"" + declaredEncoding_ + "\"?>\n");
        reply.contentType = "text/xml; charset=" + declaredEncoding_;
    }
    // An entry for the method itself replaces the one for "*"; the two are not combined.
    auto outside = outsideRoot_.find(request.method);
    if (outside == outsideRoot_.end()) outside = outsideRoot_.find("*");
    if (outside != outsideRoot_.end() && reply.body.rfind("<?xml", 0) == 0) {
        const OutsideRoot& o = outside->second;
        // Worked from back to front: the root's end must be found before afterRoot, which may hold
        // a ">", is inserted, and the declaration's end before beforeDeclaration, which may hold a
        // "?>". The result is beforeDeclaration, the declaration, beforeRoot, the root, afterRoot.
        const std::size_t rootEnd = reply.body.rfind('>');
        reply.body.insert(rootEnd + 1, o.afterRoot);
        reply.body.insert(reply.body.find("?>") + 2, o.beforeRoot);
        reply.body.insert(0, o.beforeDeclaration);
    }
    return reply;
}

void LocalTestService::writeOutsideRoot(const std::string& method, const std::string& beforeRoot,
                                        const std::string& afterRoot) {
    std::lock_guard<std::mutex> guard(mutex_);
    OutsideRoot& o = outsideRoot_[method];
    o.beforeRoot = beforeRoot;
    o.afterRoot = afterRoot;
    // An entry with nothing left in it is removed, or it would go on hiding the one for "*".
    if (o.beforeDeclaration.empty() && o.beforeRoot.empty() && o.afterRoot.empty()) outsideRoot_.erase(method);
}

void LocalTestService::writeBeforeDeclaration(const std::string& method, const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    OutsideRoot& o = outsideRoot_[method];
    o.beforeDeclaration = text;
    if (o.beforeDeclaration.empty() && o.beforeRoot.empty() && o.afterRoot.empty()) outsideRoot_.erase(method);
}

void LocalTestService::declareEncoding(const std::string& encoding) {
    std::lock_guard<std::mutex> guard(mutex_);
    declaredEncoding_ = encoding;
}

void LocalTestService::writeCharacterReferences(bool references) {
    std::lock_guard<std::mutex> guard(mutex_);
    characterReferences_ = references;
}

// Writes as numeric references the characters that XML 1.0 does not allow: control characters
// other than tab, line feed and carriage return, U+FFFE and U+FFFF, and surrogates encoded in
// three bytes. All other bytes pass unchanged.
std::string LocalTestService::withCharacterReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char number[16];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Gives 0 past the end, so a sequence cut off by the end of the text matches neither
        // three-byte case and is copied raw.
        const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            std::snprintf(number, sizeof number, "&#%u;", c);
        } else if (c == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) {
            // The last byte's low six bits complete the code: EF BF BE gives 0xFFC0 | 0x3E =
            // 0xFFFE.
            std::snprintf(number, sizeof number, "&#x%X;", 0xFFC0u | (next(2) & 0x3Fu));
            i += 2;
        } else if (c == 0xED && next(1) >= 0xA0 && next(1) <= 0xBF && (next(2) & 0xC0) == 0x80) {
            // Two groups of six bits are put back together: ED A0 80 gives 0xD000 | 0x20 << 6 | 0
            // = 0xD800.
            std::snprintf(number, sizeof number, "&#x%X;", 0xD000u | ((next(1) & 0x3Fu) << 6) | (next(2) & 0x3Fu));
            i += 2;
        } else {
            out += static_cast<char>(c);
            continue;
        }
        out += number;
    }
    return out;
}

// ---- the account methods ---------------------------------------------------------------

void LocalTestService::addBuiltInMethods() {
    // These handlers run inside answer() with mutex_ held, so they use accountByEmail() and the
    // maps directly. An unknown email and a wrong password get the same error.
    methods_["getUserid"] = Method{[this](const Request& r, Account*) {
                                       Account* a = accountByEmail(r.field("email"));
                                       if (!a || a->password != r.field("pass"))
                                           return error("Invalid email or password");
                                       return xml(element("userid", a->userid));
                                   },
                                   false};
    methods_["createAccount"] = Method{[this](const Request& r, Account*) {
                                           std::string email = r.field("email");
                                           std::string pass = r.field("pass");
                                           if (email.find('@') == std::string::npos || pass.size() < 2)
                                               return error("Invalid email or password");
                                           // Unlike addAccount(), a call from the client cannot
                                           // replace an existing account.
                                           if (accountByEmail(email)) return error("Email already in use");
                                           Account a;
                                           a.email = email;
                                           a.password = pass;
                                           a.userid = std::to_string(nextUserID_++);
                                           accounts_[email] = a;
                                           return xml(element("userid", a.userid));
                                       },
                                       false};
    methods_["getToken"] = Method{[this](const Request& r, Account*) {
                                      std::string userid = r.field("userid");
                                      for (auto& [email, a] : accounts_) {
                                          if (a.userid != userid) continue;
                                          if (a.blocked) return error("App blocked by user");
                                          a.token = nextToken_ ? *nextToken_ : randomToken();
                                          nextToken_.reset();
                                          // The key is filed at once, though the reply carries
                                          // only the token. Keys from earlier tokens stay valid
                                          // until they expire or invalidateSessionKeys() clears
                                          // them.
                                          keys_[sessionKey(a.password, a.token, a.userid)] = IssuedKey{email, now()};
                                          return xml(element("token", a.token));
                                      }
                                      return error("Invalid userid");
                                  },
                                  false};
    // The key is required, so the account is not null here. A field the client left out is stored
    // as an empty text, replacing an earlier value, under names such as "push.badge".
    methods_["registerDevToken"] = Method{[](const Request& r, Account* a) {
                                              for (const char* name : {"devToken", "nuid", "badge", "pri", "due",
                                                                       "star", "status", "sound", "alarm"})
                                                  a->settings[std::string("push.") + name] = r.field(name);
                                              return xml(element("success", "1"));
                                          },
                                          true};
}
