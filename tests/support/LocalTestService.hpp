#pragma once
// The local test service: plays the online task service for the tests over
// real HTTPS on 127.0.0.1 (cpp-httplib, a certificate issued by the tests'
// own authority, which the client is told to trust). It keeps accounts,
// tokens and session keys, answers the phone API at /api_iphone.php (GET
// with "method=...;name=value;...;key=..." and multipart form POSTs), takes
// the usage report at /private/stats.php, and injects faults per call.
//
// Growing it: each API method is a handler registered by name with
// addMethod(); a handler for a keyed method gets the account whose session
// key came with the call. Every account keeps a RecordTable per kind of
// record ("folders", "tasks", "notes", ...) with server ids, stamps and
// deletions, for the handlers of that kind to use. The record methods
// (account stamps, the four group kinds, tasks with notes, paging, deletions
// and reassignment, notebook pages) are in LocalTestServiceRecords.cpp.
//
// Handlers run on the server's threads under the service's lock; the
// accessors for tests take the same lock.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
}

class LocalTestService {
public:
    // One call as the service saw it.
    struct Request {
        std::string httpMethod;   // "GET" or "POST"
        std::string path;
        std::string query;        // the raw query text (GET)
        std::string method;       // the API method
        // Every field, decoded, in the order sent ("method" and "key" included).
        std::vector<std::pair<std::string, std::string>> fields;
        // The request's header fields (recorded for the plain HTTP routes).
        std::vector<std::pair<std::string, std::string>> headers;
        bool has(const std::string& name) const;
        // The field's value; "" when absent.
        std::string field(const std::string& name) const;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/xml; charset=utf-8";
        // Sent in this many pieces with a pause between them (a slow line); 1: at once.
        int pieces = 1;
        double pauseSeconds = 0;
        // Further header fields of the reply.
        std::vector<std::pair<std::string, std::string>> headers = {};
    };

    struct Record {
        long id = 0;
        std::map<std::string, std::string> fields;
        long added = 0;
        long modified = 0;
    };

    // The records of one kind of one account.
    struct RecordTable {
        long nextID = 1;
        std::map<long, Record> records;
        std::vector<std::pair<long, long>> deleted;   // (server id, time of deletion)
        long lastEdit = 0;     // newest add or edit
        long lastDelete = 0;   // newest deletion
        unsigned long changes = 0;   // moved on by every add, edit and removal

        Record& add(std::map<std::string, std::string> fields, long now);
        // False when there is no such record.
        bool edit(long id, const std::map<std::string, std::string>& fields, long now);
        bool remove(long id, long now);
        Record* find(long id);
        // The ids of the records changed after `after`, oldest change first (by
        // id within a second). Kept between calls until the next change, so
        // that a list fetched page by page is put in order once, not once per page.
        const std::vector<long>& changedAfter(long after) const;

    private:
        struct ChangedOrder {
            unsigned long changes = 0;
            long after = 0;
            bool made = false;
            std::vector<long> ids;
        };
        mutable ChangedOrder changedOrder_;
    };

    struct Account {
        std::string email;
        std::string password;
        std::string userid;
        bool blocked = false;              // getToken answers "App blocked by user"
        std::string token;                 // the last token handed out
        std::map<std::string, RecordTable> kinds;
        std::map<std::string, std::string> settings;   // free use by handlers (account information)
    };

    enum class Fault {
        Stall,              // no answer until released (or the service stops)
        ServerErrorEmpty,   // HTTP 500 with an empty body
        TruncatedXML,       // the first half of the real reply
        MalformedBytes,     // bytes that are no XML at all
        KeyDidNotValidate,  // <error>key did not validate</error>
        Trickle,            // the real reply, in 6 pieces 0.1 s apart
    };

    using Handler = std::function<Reply(const Request& request, Account* account)>;

    // With `strangerCertificate` the service shows a certificate of an authority
    // nobody trusts (the client must refuse it).
    explicit LocalTestService(bool strangerCertificate = false);
    ~LocalTestService();
    LocalTestService(const LocalTestService&) = delete;
    LocalTestService& operator=(const LocalTestService&) = delete;

    // Where the usage report is posted (recorded like an API call, with an empty "method").
    static constexpr const char* kStatisticsPath = "/private/stats.php";

    int port() const { return port_; }
    // "https://127.0.0.1:<port>"
    std::string address() const;
    // Makes the client use this service: its address as the service address
    // setting, and the tests' authority as the one it trusts.
    void useForClient() const;

    // ---- accounts and keys ----
    // Adds (or replaces) an account; an empty user id gets the next free number,
    // which is returned.
    std::string addAccount(const std::string& email, const std::string& password, const std::string& userid = "");
    std::optional<Account> account(const std::string& email) const;
    void setBlocked(const std::string& email, bool blocked);
    // The next token handed out (once); otherwise tokens are random.
    void setNextToken(const std::string& token);
    // Every session key handed out so far stops validating.
    void invalidateSessionKeys();
    // Seconds a session key validates, counted on the service's clock (14000).
    void setKeyLifetime(long seconds);

    // Numbers across accounts: while set, a record made in any account gets
    // a number no record of any account had (as a real service numbers
    // them); otherwise each account's kinds number their records from 1.
    void numberAcrossAccounts(bool across);

    // ---- the service's clock ----
    // The service's time in whole seconds: the shared clock plus the offset,
    // rounded down. Every record's time of making and change, every stamp
    // and every key's issue are read from it.
    long now() const;
    // Sets the service's clock apart from the shared clock (the device's):
    // behind it for a negative offset, ahead for a positive one (0 at first).
    void setClockOffset(double seconds);

    // ---- calls ----
    std::vector<Request> calls() const;
    int callCount(const std::string& method) const;
    void clearCalls();

    // ---- methods ----
    // Registers (or replaces) an API method. A keyed method gets "key did not
    // validate" unless the call's key is current, else the key's account.
    void addMethod(const std::string& name, Handler handler, bool needsKey = true);
    // Runs `change` on an account's data under the service's lock.
    void withAccount(const std::string& email, const std::function<void(Account&)>& change);
    // What the service stores for the add of a task with nothing set (no
    // texts, every number 0), with `fields` in their place: another device's
    // add, made with RecordTable::add in withAccount.
    static std::map<std::string, std::string> addedTaskFields(const std::map<std::string, std::string>& fields);

    // ---- faults ----
    // The next `times` calls of `method` ("*": of any method) end in the fault.
    void injectFault(const std::string& method, Fault fault, int times = 1);
    // The next `times` calls of `method` get this reply instead.
    void injectReply(const std::string& method, Reply reply, int times = 1);
    // Forgets the faults and replies injected that are still to come.
    void clearInjections();
    // The next `times` calls of `method` are carried out at once (the service
    // keeps what they change) and answered only `seconds` later, or when the
    // stalls are released: an answer still on its way while the device goes on.
    void delayAnswer(const std::string& method, double seconds, int times = 1);
    // The next `times` calls of `method` are held as a stall is (no answer
    // until released or the service stops: the client gives up, or goes
    // away) and carried out `seconds` after each came, on the service's
    // clock: by the first call of any method that comes from then on,
    // before that call is answered. A queue on the service's side that
    // makes an add late, whatever became of its request.
    void makeLate(const std::string& method, double seconds, int times = 1);
    // The calls held by makeLate that are not carried out yet.
    int lateCallsWaiting() const;
    // Runs `action` (on the service's thread, outside its lock) when the next
    // call of `method` arrives, before it is answered: what happens on the
    // device while a request is on its way. "*": the next call of any method.
    void beforeNextCall(const std::string& method, std::function<void()> action);
    // Lets every stalled call go on (its client has gone by then).
    void releaseStalls();
    // While set, the port is closed: connections are refused.
    void refuseConnections(bool refuse);
    // While set, the method replies give each character XML 1.0 cannot
    // carry (a C0 control but tab, line feed and carriage return; U+FFFE,
    // U+FFFF; a surrogate's bytes) that a record holds as a character
    // reference ("&#27;"); otherwise as the service stores it, raw. Either
    // way the reply is not well-formed XML, as the service's are.
    void writeCharacterReferences(bool references);
    // The text with each such character as its character reference.
    static std::string withCharacterReferences(std::string_view text);
    // The method replies' XML declaration (and their content type) name
    // this encoding instead of UTF-8 ("": UTF-8 again). The records' texts
    // are written as the service stores them, byte for byte, as they are
    // whatever they hold (bytes that make no UTF-8 character too): a test
    // stores them in the encoding it declares.
    void declareEncoding(const std::string& encoding);
    // The replies of `method` ("*": of every method) carry these bytes,
    // as they are, outside their root element: `beforeRoot` between the XML
    // declaration and the root's start tag, `afterRoot` after its end tag
    // (a stray byte, a notice the service's language printed). Both "": as
    // written again.
    void writeOutsideRoot(const std::string& method, const std::string& beforeRoot, const std::string& afterRoot);
    // The replies of `method` ("*": of every method), its error replies too,
    // start with these bytes, as they are, before their XML declaration (a
    // line a server script printed first, "Notice: ..." and a line feed, a
    // byte-order mark and a line feed, PHP's HTML warning). "": as written
    // again.
    void writeBeforeDeclaration(const std::string& method, const std::string& text);

    // ---- plain HTTP routes, for the form-request client's own features ----
    // (LocalTestServiceHTTP.cpp; each call is recorded with its path and headers)
    // GET /cookies/set?c=<Set-Cookie text>&c=...: each c becomes a Set-Cookie header.
    // GET /cookies/many?from=F&count=N&size=S: N cookies c<F>..c<F+N-1>, path /,
    //   each with S bytes (byteAt) as its value.
    // GET /cookies/echo: the Cookie header lines received, one a line.
    // GET /auth/basic, /auth/digest: "welcome <user>" for the HTTP user's
    //   credentials, else 401 with a Basic (kBasicRealm) or a Digest (kDigestRealm,
    //   MD5, qop auth) challenge; each welcomeCookie=<name> sets the cookie
    //   "<name>=1; Path=/" with the welcome, each challengeCookie=<name> with the
    //   challenge. GET /auth/bearer: 401 with only a Bearer
    //   challenge; GET /auth/bare: 401 without any challenge.
    // GET /bytes?size=N: N bytes (byteAt) with their length, in 16 KiB pieces.
    // GET /bytes/cut?size=N: announces N bytes, sends the first half, closes.
    static constexpr const char* kBasicRealm = "Plinkora Basic";
    static constexpr const char* kDigestRealm = "Plinkora Digest";
    void setHTTPUser(const std::string& user, const std::string& password);
    static char byteAt(std::size_t index);
    static std::string bytes(std::size_t size);
    // The recorded calls of one path.
    std::vector<Request> callsTo(const std::string& path) const;

    // ---- reply helpers ----
    static std::string xmlEscape(const std::string& text);
    // "<?xml ...?>" and <name>escaped text</name>
    static std::string element(const std::string& name, const std::string& text);
    static Reply xml(const std::string& body);
    // The same, written onto the end of `out`: a long reply is built in one
    // string rather than copied from piece to piece.
    static void appendEscaped(std::string& out, std::string_view text);
    static void appendElement(std::string& out, std::string_view name, std::string_view text);
    // The reply's text up to its body; xml(body) is this, the body and a line end.
    static constexpr const char* kXMLDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    static Reply error(const std::string& text);
    // MD5 of UTF-8 bytes as 32 lower-case hexadecimal digits.
    static std::string md5Hex(const std::string& text);
    // The session key of a password, token and user id.
    static std::string sessionKey(const std::string& password, const std::string& token, const std::string& userid);

private:
    struct Injection {
        std::string method;
        std::optional<Fault> fault;
        Reply reply;
        int times = 1;
        double delaySeconds = 0;   // with no fault and no reply: the real answer, this much later
        double lateSeconds = 0;    // with no fault and no reply: no answer, carried out this much later
    };
    struct LateCall {
        Request request;
        double due = 0;   // on the service's clock
    };
    struct Method {
        Handler handler;
        bool needsKey = true;
    };
    struct IssuedKey {
        std::string email;
        long issued = 0;
    };

    void start();
    void stop();
    Reply dispatch(Request& request);
    Reply answer(const Request& request, std::unique_lock<std::mutex>& lock);
    // Carries out the calls held by makeLate whose time has come.
    void carryOutLateCalls(std::unique_lock<std::mutex>& lock);
    // Holds a call with no answer until the stalls are released or the service stops (at most 30 s): 503.
    Reply stallCall(std::unique_lock<std::mutex>& lock);
    // The service's time with its fraction.
    double preciseNow() const;
    void addBuiltInMethods();
    // The plain HTTP routes (LocalTestServiceHTTP.cpp).
    void addHTTPRoutes();
    void record(Request request);
    std::pair<std::string, std::string> httpUser() const;
    // The methods of the records (LocalTestServiceRecords.cpp).
    void addRecordMethods();
    Account* accountByEmail(const std::string& email);

    mutable std::mutex mutex_;
    std::condition_variable stallReleased_;
    bool stopping_ = false;
    long stallGeneration_ = 0;

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread listener_;
    int port_ = 0;
    bool strangerCertificate_ = false;

    std::map<std::string, Method> methods_;
    std::map<std::string, Account> accounts_;   // by e-mail
    std::map<std::string, IssuedKey> keys_;
    std::optional<std::string> nextToken_;
    long keyLifetime_ = 14000;
    std::atomic<double> clockOffset_{0};
    bool characterReferences_ = false;   // see writeCharacterReferences
    std::string declaredEncoding_;       // see declareEncoding
    // By method: what its replies carry outside their root (see writeOutsideRoot, writeBeforeDeclaration).
    struct OutsideRoot {
        std::string beforeDeclaration, beforeRoot, afterRoot;
    };
    std::map<std::string, OutsideRoot> outsideRoot_;
    long nextUserID_ = 10001;
    bool acrossAccounts_ = false;   // see numberAcrossAccounts
    long nextAcross_ = 1;           // the next number across accounts
    // Under the lock, around a change of records: each table's next number
    // moved on to the one across accounts, and that one past every table's.
    void alignNumbers();
    std::vector<Request> calls_;
    std::string httpUser_;
    std::string httpPassword_;
    std::vector<Injection> injections_;
    std::vector<LateCall> lateCalls_;
    std::vector<std::pair<std::string, std::function<void()>>> beforeCalls_;
};
