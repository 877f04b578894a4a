/*
 * Keeps typed items in memory and, for persistent named boards, mirrors them to one property-list
 * file per name. Named boards live in a registry that hands every caller of withName() the same
 * object, while the general board stands outside it and never touches a file. Changes go through
 * setItems(), which stores the items and writes the file under the board's mutex. The registry's
 * mutex and a board's mutex are never held together.
 */
#include "platform/Pasteboard.hpp"

#include <filesystem>
#include <map>
#include <utility>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/Paths.hpp"

namespace platform {

namespace {

struct PasteboardRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Pasteboard>> named;
};

PasteboardRegistry& pasteboardRegistry() {
    static auto* r = new PasteboardRegistry;
    return *r;
}

bool safeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The items kept in a pasteboard file; nullopt when the file is absent or unreadable.
std::optional<Array> readItems(const std::string& path) {
    std::error_code ec;
    // A missing file is the normal case for a new name and is passed over silently; only a file
    // that exists but cannot be used is reported.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    Error error;
    auto bytes = AtomicFile::read(path, &error);
    std::optional<Value> contents;
    if (bytes) contents = Value::fromPropertyList(*bytes, &error);
    if (!contents || !(*contents)["items"].isArray()) {
        // The error may be empty here, when the file parsed well but holds no "items" array; the
        // line then ends after the path.
        Console::writeLine("Unreadable pasteboard file " + path +
                           (error ? ": " + error.localizedDescription() : std::string()));
        return std::nullopt;
    }
    return (*contents)["items"].array();
}

}  // namespace

std::string Pasteboard::filePathForName(const std::string& name) {
    static const char* hex = "0123456789ABCDEF";
    std::string file;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        // The percent sign is escaped as well, so two names never share a file, and a slash
        // becomes %2F, so a name stays a single path component. Example: ".a b" gives
        // "%2Ea%20b.plist".
        if (safeChar(c) && !(i == 0 && c == '.')) {
            file += c;
        } else {
            // Where char is signed, a byte such as 0xC3 would be negative and index outside the
            // digits; as unsigned it gives %C3.
            auto u = static_cast<unsigned char>(c);
            file += '%';
            file += hex[u >> 4];
            file += hex[u & 15];
        }
    }
    return Paths::preferences() + "/pasteboards/" + file + ".plist";
}

std::shared_ptr<Pasteboard> Pasteboard::general() {
    // Not in the registry, so withName("general") gives a different board.
    static auto* board = new std::shared_ptr<Pasteboard>(std::make_shared<Pasteboard>("general", false));
    return *board;
}

std::shared_ptr<Pasteboard> Pasteboard::withName(const std::string& name, bool create) {
    auto& r = pasteboardRegistry();
    // Held from the lookup through the file read to the insertion, so two threads asking for one
    // name cannot create two boards.
    std::lock_guard lock(r.mutex);
    if (auto it = r.named.find(name); it != r.named.end()) return it->second;
    auto items = readItems(filePathForName(name));
    if (!items && !create) return nullptr;
    auto board = std::make_shared<Pasteboard>(name, true);
    if (items) {
        board->items_ = std::move(*items);
        // Set directly, because setPersistent(true) would write back the file just read. The
        // existence of a readable file is what marks a board as persistent.
        board->persistent_ = true;
    }
    r.named[name] = board;
    return board;
}

void Pasteboard::forget(const std::string& name) {
    std::shared_ptr<Pasteboard> board;
    {
        auto& r = pasteboardRegistry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.named.find(name); it != r.named.end()) {
            board = it->second;
            r.named.erase(it);
        }
    }
    if (board) {
        std::lock_guard lock(board->mutex_);
        board->persistent_ = false;   // holders of it write no file any more
    }
}

void Pasteboard::remove(const std::string& name) {
    // Forgetting comes first: it waits for a write in progress and turns off later ones, so a
    // holder's setItems() cannot bring the file back after its removal.
    forget(name);
    Error error;
    if (!AtomicFile::remove(filePathForName(name), &error)) Console::writeLine(error.localizedDescription());
}

std::optional<std::string> Pasteboard::setAside(const std::string& name, const std::string& suffix) {
    forget(name);
    const std::string path = filePathForName(name);
    std::error_code ec;
    // The result is also empty when the move fails, but then the console has a line about it.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    Error error;
    auto aside = AtomicFile::moveAside(path, suffix, &error);
    if (!aside) Console::writeLine(error.localizedDescription());
    return aside;
}

void Pasteboard::resetAll() {
    {
        auto& r = pasteboardRegistry();
        std::lock_guard lock(r.mutex);
        // The files stay, so a later withName() reads persistent boards from them again.
        r.named.clear();
    }
    general()->setItems({});
}

bool Pasteboard::isPersistent() const {
    std::lock_guard lock(mutex_);
    return persistent_;
}

void Pasteboard::setPersistent(bool persistent) {
    if (!named_) return;  // the general pasteboard lives in memory only
    std::lock_guard lock(mutex_);
    const bool was = std::exchange(persistent_, persistent);
    if (persistent) {
        // Only the step from off to on writes; the file already follows each change while
        // persistence is on.
        if (!was) writeLocked();
    } else {
        Error error;
        if (!AtomicFile::remove(filePathForName(name_), &error)) Console::writeLine(error.localizedDescription());
    }
}

// The caller must hold mutex_, as items_, persistent_ and failureSaid_ are all used here.
void Pasteboard::writeLocked() const {
    if (!persistent_) return;
    std::string path = filePathForName(name_);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    Value contents(Dictionary{{"name", Value(name_)}, {"items", Value(items_)}});
    Error error;
    if (AtomicFile::write(path, contents.toBinaryPropertyList(), 0600, &error)) {
        // Clearing the reason lets the same failure be said again if it returns after this
        // success.
        failureSaid_.reset();
        return;
    }
    // Said once, again when its reason changes or after a write has gone through.
    std::pair<std::string, long> reason{error.domain(), error.code()};
    // An empty optional equals no reason, so the first failure is always said.
    if (failureSaid_ == reason) return;
    Console::writeLine("Cannot save pasteboard " + name_ + ": " + error.localizedDescription());
    failureSaid_ = std::move(reason);
}

Array Pasteboard::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

void Pasteboard::setItems(const Array& items) {
    std::lock_guard lock(mutex_);
    // Items and file change under one lock, so the order of writes matches the order of changes.
    items_ = items;
    writeLocked();
}

std::vector<std::string> Pasteboard::types() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (!items_.empty())
        for (const auto& [type, value] : items_.front().dictionary()) out.push_back(type);
    return out;
}

std::optional<Value> Pasteboard::valueForType(const std::string& type) const {
    std::lock_guard lock(mutex_);
    if (items_.empty() || !items_.front().contains(type)) return std::nullopt;
    return items_.front()[type];
}

void Pasteboard::setValue(const Value& value, const std::string& type) {
    // With items {A: 1} and {B: 2}, setting 3 for C leaves the single item {C: 3}.
    setItems(Array{Value(Dictionary{{type, value}})});
}

std::optional<Data> Pasteboard::dataForType(const std::string& type) const {
    // Works on a copy, so the lock is no longer needed during the conversion. Values other than
    // data or a string, such as a number, count as none.
    auto value = valueForType(type);
    if (!value) return std::nullopt;
    if (value->isData()) return value->data();
    if (value->isString()) return Data{{value->string().begin(), value->string().end()}};
    return std::nullopt;
}

std::optional<std::string> Pasteboard::string() const {
    auto value = valueForType(kPasteboardTypePlainText);
    if (!value) return std::nullopt;
    if (value->isString()) return value->string();
    // The bytes are copied as they are, without checking that they form valid UTF-8.
    if (value->isData()) return std::string(value->data().bytes.begin(), value->data().bytes.end());
    return std::nullopt;
}

}  // namespace platform
