/*
 * Watches typing in text views, text fields, search bars and web pages and replaces an
 * abbreviation with its snippet's expansion. It stands between a control and a next delegate: what
 * it does not handle itself goes on to that one, and a missing one counts as consent. Typed text
 * collects in a key log, fed by watchChange() for native controls and handleWebKey() for pages;
 * triggerMatching() decides whether to look, handleAbbreviation() finds and fills in the snippet.
 * The log has to stand for the text just before the cursor, so events that break this clear it.
 */
#include "snippets/SNPDelegateController.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/Pasteboard.hpp"
#include "platform/ScrollView.hpp"
#include "platform/Utf8.hpp"
#include "platform/Window.hpp"
#include "snippets/SNPBubbleSound.hpp"
#include "snippets/SNPLogging.hpp"
#include "snippets/SNPSnippet.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "snippets/SNPText.hpp"

using platform::Range;
using platform::TextInput;

namespace {

bool& expansionEnabledFlag() {
    static bool enabled = true;
    return enabled;
}

SNPSnippetsController& store() { return SNPSnippetsController::snippetsController(); }

// Controls count in UTF-16 units while the strings here are UTF-8: "é" is two bytes but one unit,
// so size() must not be used for ranges.
long utf16Length(const std::string& s) { return TextInput::utf16Length(s); }

// The UTF-16 span of a text; nullopt when the range lies outside it.
std::optional<std::string> substring(const std::string& text, Range r) {
    // The end is checked by subtraction, so a huge length cannot overflow a sum. A span of length
    // 0 at the very end is inside and gives empty text.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    if (r.location < 0 || r.length < 0 || r.location > u.length() || r.length > u.length() - r.location)
        return std::nullopt;
    std::string out;
    u.tempSubString(static_cast<int32_t>(r.location), static_cast<int32_t>(r.length)).toUTF8String(out);
    return out;
}

// The last `count` UTF-16 units of a text (all of it when shorter).
std::string tail(const std::string& text, long count) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    int32_t from = static_cast<int32_t>(std::max<long>(0, u.length() - count));
    std::string out;
    u.tempSubString(from).toUTF8String(out);
    return out;
}

// The text without its last character (a whole code point).
void dropLastCharacter(std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    if (u.isEmpty()) return;
    // moveIndex32 steps back over a whole surrogate pair, so an emoji of two units goes in one
    // step and no half is left.
    u.remove(u.moveIndex32(u.length(), -1));
    text.clear();
    u.toUTF8String(text);
}

std::string rangeString(Range r) {
    std::string out = "{";
    out += r.location == SNPDelegateController::kNotFound ? std::string("NSNotFound") : std::to_string(r.location);
    out += ", ";
    out += std::to_string(r.length);
    out += "}";
    return out;
}

// A snippet's text without the trailing controls that nothing here acts on:
// the peeled cursor keys and the delimiter markers "%-" and "%+".
std::string withoutTrailingControls(std::string text, const SNPSnippet& snippet) {
    // A marker right after another '%' is left alone: "50%%+" keeps its tail.
    auto dropTail = [&](const char* marker) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, marker) == 0 &&
            (text.size() < 3 || text[text.size() - 3] != '%')) {
            text.resize(text.size() - 2);
            return true;
        }
        return false;
    };
    // The order follows the text from its end: "Hi%<%-%+" loses "%+", then "%-", then "%<" if
    // cursor() holds at least one key. The loop stops at the first tail that is no cursor key and
    // drops no more of them than cursor() holds.
    dropTail("%+");
    dropTail("%-");
    for (size_t i = 0; i < snippet.cursor().size(); ++i)
        if (!dropTail("%<") && !dropTail("%>") && !dropTail("%^") && !dropTail("%v")) break;
    return text;
}

// Every byte outside the unreserved characters as %XX, so that the text can
// stand inside a quoted script string.
std::string percentEscaped(const std::string& text) {
    // The output has no quote, backslash or line break left in it, so it cannot end the string
    // early: a"b becomes a%22b. Bytes are escaped one by one, "é" as %C3%A9, and the page script
    // puts them together with decodeURIComponent.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Undoes percent escapes in a key sent by the page. A '%' without two hex digits after it, as in
// "%4", refuses the whole text, not just that part.
std::optional<std::string> percentUnescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
    }
    // Only well-formed UTF-8 is a key.
    bool repaired = false;
    platform::wellFormedUTF8(out, &repaired);
    if (repaired) return std::nullopt;
    return out;
}

// A scroll view's scrolling switched off for a while, then back as it was.
class ScrollingOff {
public:
    // A view whose scrolling is already off is not remembered, so the destructor does not turn on
    // what was off before. Null is accepted: fields and search bars have no view to pass.
    explicit ScrollingOff(platform::ScrollView* view) : view_(view && view->isScrollEnabled() ? view : nullptr) {
        if (view_) view_->setScrollEnabled(false);
    }
    ~ScrollingOff() {
        if (view_) view_->setScrollEnabled(true);
    }

private:
    platform::ScrollView* view_;
};

}  // namespace

// The control a watched change comes from.
struct SNPDelegateController::Watched {
    // `of` sets the one pointer that fits the kind and leaves the other two null; watchChange()
    // relies on that when it tests view and field and takes the bar otherwise.
    enum class Kind { TextView, TextField, SearchBar };
    Kind kind;
    TextInput& input;
    platform::TextView* view = nullptr;
    platform::TextField* field = nullptr;
    platform::SearchBar* bar = nullptr;

    static Watched of(platform::TextView& v) { return {Kind::TextView, v, &v}; }
    static Watched of(platform::TextField& f) { return {Kind::TextField, f, nullptr, &f}; }
    static Watched of(platform::SearchBar& b) { return {Kind::SearchBar, *b.searchField(), nullptr, nullptr, &b}; }

    void setContent(const std::string& text) const {
        if (view) view->setText(text);
        else if (field) field->setText(text);
        else if (bar) bar->setText(text);
    }
};

// Gives the macro filler a look-up from abbreviation to snippet that takes the first match and
// prepares its text as pasteSnippet() does. self_ owns a pointer to this controller; undo actions
// hold it weakly and do nothing once the controller is gone.
SNPDelegateController::SNPDelegateController()
    : macros_(
          [](const std::string& typed) -> std::optional<SNPMacroFiller::Snippet> {
              auto found = store().snippetsForAbbreviation(typed);
              if (found.empty()) return std::nullopt;
              const auto& s = found.front();
              return SNPMacroFiller::Snippet{s.get(),
                                             withoutTrailingControls(s->plainSnippetReplacementSimplifying(1), *s),
                                             s->abbreviationMode()};
          }),
      self_(std::make_shared<SNPDelegateController*>(this)) {}

SNPDelegateController::~SNPDelegateController() = default;

// ---- own operations ---------------------------------------------------------

void SNPDelegateController::initController() {
    // Runs when editing begins, when a page has loaded, and from the typing paths if there is no
    // key log yet. The case setting is read anew each time.
    SNPSnippet::setGlobalAbbreviationModeIgnoresCase(boolForSetting("IgnoreCase"));
    keyLog_ = std::string();
    if (!linkChainMade_) {
        linkChainMade_ = true;
        store().load();
        std::string groups;
        for (const auto& g : store().snippetGroups()) groups += (groups.empty() ? "" : ", ") + g->name();
        SNPLogging::logger().chatty("groups: (" + groups + ")");
    }
    lastRange_ = Range{kNotFound, 0};
}

// An absent log stays absent, which watchChange() and handleWebKey() take as the sign to call
// initController(). lastRange_ is reset with the log because the two describe the same run of
// typing.
void SNPDelegateController::clearKeyLog() {
    if (keyLog_) keyLog_->clear();
    lastRange_ = Range{kNotFound, 0};
}

void SNPDelegateController::appendToKeyLog(const std::string& typed) {
    *keyLog_ += typed;
    // A look-up reads no further back than the store's look-behind: only
    // that much of the log is kept, so a keystroke costs the longest
    // abbreviation and not all that was typed before it. A log of no more
    // bytes than that holds no more characters and is not counted.
    const std::size_t lookBehind = store().lookBehind();
    if (keyLog_->size() <= lookBehind) return;
    // Counted in characters and cut in bytes: with a look-behind of 5, "hello brb" is cut to "o
    // brb".
    const std::size_t keep = snptext::lastCharacters(*keyLog_, lookBehind).size();
    if (keep < keyLog_->size()) keyLog_->erase(0, keyLog_->size() - keep);
}

void SNPDelegateController::resetKeyLog() {
    if (!keyLog_) keyLog_ = std::string();
    clearKeyLog();
}

// Reloads the snippets unless the store was loaded strictly later than the date on the pasteboard.
// Loaded at 1000 s and changed at 990 s, the difference is 10 and nothing is done; equal times or
// a missing date lead to a reload.
void SNPDelegateController::willEnterForeground() {
    auto board = platform::Pasteboard::withName(SNPSnippetsController::kSettingsUpdatedPasteboard, true);
    std::optional<platform::Date> changed;
    if (auto data = board->dataForType(SNPSnippetsController::kArchivedDateType))
        changed = SNPSnippetsController::dateFromArchive(*data);
    auto loaded = store().settingsLastLoaded();
    if (changed && loaded && loaded->secondsSince1970 - changed->secondsSince1970 > 0) return;
    store().clearSettings();
    store().load();
}

std::optional<platform::Value> SNPDelegateController::valueForSetting(const std::string& key) const {
    platform::Value v = store().valueForSetting(key);
    if (v.isNull()) return std::nullopt;
    return v;
}

bool SNPDelegateController::boolForSetting(const std::string& key) const { return store().boolForSetting(key); }

platform::Value SNPDelegateController::settings() { return *store().settings(); }

void SNPDelegateController::updateStats(const SNPSnippet& snippet) {
    if (lastUsed_) (*lastUsed_)[snippet.uuidString()] = platform::Value(platform::Date::now());
    if (useCount_) {
        auto it = useCount_->find(snippet.uuidString());
        long long previous = it != useCount_->end() && it->second.isInteger() ? it->second.integerValue() : 0;
        (*useCount_)[snippet.uuidString()] = platform::Value(previous + 1);
    }
}

std::optional<std::string> SNPDelegateController::handleAbbreviation(const std::string& keyLog,
                                                                     std::shared_ptr<SNPSnippet>* snippet,
                                                                     long* cursorPosition) {
    if (snippet) snippet->reset();
    if (cursorPosition) *cursorPosition = 0;
    auto found = store().snippetsForAbbreviation(keyLog);
    if (found.empty()) return std::nullopt;
    // Set before the switch is tested: with expansion off the caller still learns which snippet
    // matched, but gets no text. When several match, the first is used.
    if (snippet) *snippet = found.front();
    if (!expansionEnabled()) return std::nullopt;
    // Cut from the log rather than taken from the snippet, so that it has the case the user typed,
    // such as "BRB" for "brb" when case is ignored.
    std::string typed = tail(keyLog, utf16Length(found.front()->abbreviation()));
    return pasteSnippet(found.front(), typed, found.front()->abbreviationMode(), 2, cursorPosition);
}

std::optional<std::string> SNPDelegateController::pasteSnippet(const std::shared_ptr<SNPSnippet>& snippet,
                                                               const std::string& abbreviation, int abbreviationMode,
                                                               int /*replacementMode*/, long* cursorPosition) {
    macros_.clearLinkChain();
    if (cursorPosition) *cursorPosition = 0;
    if (!snippet) return std::nullopt;
    // Macros are still in this text; formatPlainText() fills them in the copy below. A snippet
    // that is empty or holds only trailing controls ends here, before counts and statistics
    // change.
    const std::string plain = withoutTrailingControls(snippet->plainSnippetReplacementSimplifying(1), *snippet);
    if (plain.empty()) return std::nullopt;
    std::string expansion = plain;
    long cursor = SNPMacroFiller::kNotFound;
    formatPlainText(expansion, nullptr, &cursor, *snippet, abbreviation, abbreviationMode);
    // Turned from an offset from the start into one from the end: cursor 4 in an expansion of 10
    // units gives 6. watchChange() subtracts it from the end of the inserted text. Without a
    // cursor it stays 0, the end itself.
    if (cursorPosition && cursor != SNPMacroFiller::kNotFound) *cursorPosition = utf16Length(expansion) - cursor;
    ++snippetCount_;
    const long plainLength = utf16Length(plain), abbreviationLength = utf16Length(abbreviation);
    if (plainLength == 1) charactersSaved_ += static_cast<unsigned>(abbreviationLength);
    else if (plainLength > abbreviationLength) charactersSaved_ += static_cast<unsigned>(plainLength - abbreviationLength);
    updateStats(*snippet);
    return expansion;
}

void SNPDelegateController::formatPlainText(std::string& plainText, std::string* formattedText, long* cursorPosition,
                                            const SNPSnippet& snippet, const std::string& abbreviation,
                                            int abbreviationMode) {
    SNPMacroFiller::Snippet s{&snippet, plainText, abbreviationMode};
    macros_.formatPlainText(plainText, cursorPosition, s, abbreviation, abbreviationMode);
    if (formattedText) formattedText->clear();
}

void SNPDelegateController::teReplace(std::string& text, platform::Date date, const platform::Dictionary&,
                                      int caseConversionMode) {
    macros_.teReplace(text, date, caseConversionMode);
}

// ---- undoable replacement ---------------------------------------------------

bool SNPDelegateController::replaceUndoably(Watched& control, std::string text, Range oldRange,
                                            const std::string& oldText, Range newRange, const std::string& newText) {
    // Only a span that still holds what it held is replaced: an undo after
    // later edits changes nothing rather than the wrong characters.
    if (substring(text, oldRange) != oldText || !TextInput::replaceUtf16(text, oldRange, newText)) return false;
    // The undo action is the same replacement with old and new swapped: "brb" at {4, 3} turned
    // into 13 units gives newRange {4, 13}, and undoing puts "brb" back over {4, 13}. As it runs
    // through this method again it registers its own reverse, which makes redo work.
    platform::UndoManager& undo = control.input.undoManager();
    if (provideUndoSupport_) {
        std::weak_ptr<SNPDelegateController*> alive = self_;
        // Copied out one by one because `control` is a local of the caller and gone by the time
        // the action runs.
        const Watched::Kind kind = control.kind;
        platform::TextView* view = control.view;
        platform::TextField* field = control.field;
        platform::SearchBar* bar = control.bar;
        undo.registerUndo([=] {
            auto self = alive.lock();
            if (!self) return;
            SNPDelegateController& proxy = **self;
            if (kind == Watched::Kind::TextView) proxy.setTextView(*view, view->text(), newRange, newText, oldRange, oldText);
            else if (kind == Watched::Kind::TextField)
                proxy.setTextField(*field, field->text(), newRange, newText, oldRange, oldText);
            else proxy.setSearchBar(*bar, bar->text(), newRange, newText, oldRange, oldText);
        });
        undo.setActionName("Snipora");
        // Nothing that setContent() sets off may add an undo step of its own; the enabling call
        // below has to match this one.
        undo.disableUndoRegistration();
    }
    control.setContent(text);
    if (provideUndoSupport_) undo.enableUndoRegistration();
    textChanged(control);
    return true;
}

void SNPDelegateController::textChanged(Watched& control) {
    // Setting a control's content tells its delegate nothing: the next
    // delegate hears of the new text as of a typed change (the note editor
    // keeps its backup there).
    if (control.view && nextTextView_) nextTextView_->textViewDidChange(*control.view);
}

// The three setters wrap their control and share replaceUndoably(). The undo actions come in here
// too, with the control's current text, so that the span is checked against what stands there now.
// False means nothing was changed.
bool SNPDelegateController::setTextView(platform::TextView& view, std::string text, Range oldRange,
                                        const std::string& oldText, Range newRange, const std::string& newText) {
    Watched w = Watched::of(view);
    return replaceUndoably(w, std::move(text), oldRange, oldText, newRange, newText);
}

bool SNPDelegateController::setTextField(platform::TextField& field, std::string text, Range oldRange,
                                         const std::string& oldText, Range newRange, const std::string& newText) {
    Watched w = Watched::of(field);
    return replaceUndoably(w, std::move(text), oldRange, oldText, newRange, newText);
}

bool SNPDelegateController::setSearchBar(platform::SearchBar& bar, std::string text, Range oldRange,
                                         const std::string& oldText, Range newRange, const std::string& newText) {
    Watched w = Watched::of(bar);
    return replaceUndoably(w, std::move(text), oldRange, oldText, newRange, newText);
}

// ---- class-level --------------------------------------------------------------

bool SNPDelegateController::isSniporaTouchInstalled() { return platform::Application::canOpenURL("sniporatouch://"); }

bool SNPDelegateController::snippetsAreShared() {
    auto text = platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard, true)->string();
    return text && !text->empty();
}

void SNPDelegateController::setExpansionEnabled(bool enabled) { expansionEnabledFlag() = enabled; }

bool SNPDelegateController::expansionEnabled() { return expansionEnabledFlag(); }

void SNPDelegateController::playSound() {
    // The setting is asked first: with sound off, no sound file is made.
    if (store().boolForDefaultYesSetting("PlaySound")) SNPBubbleSound::bubbleSound().bloop();
}

// ---- the typing watcher ---------------------------------------------------------

bool SNPDelegateController::triggerMatching(const std::string& typed, bool& spaceDelimited) {
    // Expects the key to be in the log already. With immediate expansion each change leads to a
    // look-up; otherwise only a single space does, and spaceDelimited tells the caller to count
    // that space in the span it replaces.
    spaceDelimited = false;
    if (store().boolForDefaultYesSetting("ExpandImmediately")) return true;
    if (typed != " ") return false;
    // The space ends the abbreviation: it is matched without it.
    spaceDelimited = true;
    // "brb " becomes "brb", while a log of the space alone stays. The last two characters are
    // enough to tell the cases apart, so the rest is not counted.
    if (utf16Length(std::string(snptext::lastCharacters(*keyLog_, 2))) > 1) keyLog_->pop_back();
    return true;
}

// Answers whether the control is to make the change itself. After an expansion that is false,
// since the text has already been set here. The steps: decide if the change continues the typing,
// log it, look for an abbreviation, offer the expansion to the next delegate, replace, then note
// the range for the next call.
bool SNPDelegateController::watchChange(Watched& control, Range range, const std::string& typed) {
    platform::UndoManager& undo = control.input.undoManager();
    // Registration is off until the method returns, on whichever path; the destructor makes the
    // enabling call that matches the disabling one below.
    struct Registration {
        platform::UndoManager& undo;
        bool off;
        ~Registration() {
            if (off) undo.enableUndoRegistration();
        }
    } registration{undo, provideUndoSupport_};
    if (registration.off) undo.disableUndoRegistration();
    if (control.kind == Watched::Kind::TextView && SNPLogging::logger().writesChatty())
        SNPLogging::logger().chatty("textView:shouldChangeTextInRange: " + rangeString(range) + " " +
                                    rangeString(lastRange_));

    const long typedLength = utf16Length(typed);
    bool askedNext = false, expanded = false, answer = true;
    // Longer changes, such as a big paste, are neither logged nor matched and go straight to the
    // next delegate.
    if (typedLength < kLongestWatchedChange) {
        if (control.kind != Watched::Kind::TextView) {
            // No selection message here: a move back or a change of several characters starts afresh.
            if (lastRange_.location != kNotFound && range.location < lastRange_.location) clearKeyLog();
            if (range.length > 1) clearKeyLog();
        }
        // A copy, since clearKeyLog() may reset lastRange_ before the bookkeeping at the end
        // compares with it.
        const Range last = lastRange_;
        const bool replacesSelection = last.location == kNotFound && range.length != 0 && keyLog_ && keyLog_->empty();
        // A change is watched when it is the first one or moves forward, as from 4 to 5, and
        // replaces at most one character; when it inserts where a one-character change was noted
        // ({5, 1}, then {5, 0}); or when it types over a selection on an empty log. Other changes
        // add nothing to the log.
        const bool watched = ((last.location == kNotFound || last.location < range.location) && range.length < 2) ||
                             (range.location == last.location && range.length == 0 && last.length == 1) ||
                             replacesSelection;
        bool spaceDelimited = false;
        if (watched) {
            if (!keyLog_) initController();
            appendToKeyLog(typed);
        }
        if (watched && triggerMatching(typed, spaceDelimited)) {
            std::shared_ptr<SNPSnippet> snippet;
            long cursorOffset = 0;
            std::optional<std::string> expansion = handleAbbreviation(*keyLog_, &snippet, &cursorOffset);
            if (!expansion) {
                // Puts back the space triggerMatching() took off, so the log matches the text
                // again.
                if (spaceDelimited) *keyLog_ += " ";
            } else {
                // The control's text with the typed text in place.
                std::string text = control.input.text();
                const bool replaced = replacesSelection && control.kind != Watched::Kind::TextField;
                bool inside = TextInput::replaceUtf16(text, replaced ? range : Range{range.location, 0}, typed);
                const long abbreviationLength = utf16Length(snippet->abbreviation());
                // Worked back from the end of what was typed: the last letter of "brb" at 6 gives
                // 6 + 1 - 3 = 4, so {4, 3}. If a space at 7 ended it, 7 + 1 - 3 - 1 = 4 and the
                // span is {4, 4}.
                const Range span{range.location + typedLength - abbreviationLength - (spaceDelimited ? 1 : 0),
                                 abbreviationLength + (spaceDelimited ? 1 : 0)};
                const std::string typedAbbreviation =
                    tail(*keyLog_, abbreviationLength) + (spaceDelimited ? std::string(" ") : std::string());
                if (!inside || substring(text, span) != typedAbbreviation) {
                    // The span does not hold what was typed (the cursor moved
                    // where nothing tells of it): the change goes through as typed.
                    clearKeyLog();
                } else {
                    bool apply = true;
                    const bool hasNext = control.kind == Watched::Kind::TextView    ? nextTextView_ != nullptr
                                         : control.kind == Watched::Kind::TextField ? nextTextField_ != nullptr
                                                                                   : nextSearchBar_ != nullptr;
                    if (hasNext) {
                        // The next delegate is asked about the abbreviation's span, with the typed text in place.
                        {
                            ScrollingOff still(control.view);
                            control.setContent(text);
                        }
                        // Keeps the end of the method from asking the next delegate a second time.
                        askedNext = true;
                        if (control.view)
                            answer = nextTextView_->textViewShouldChangeTextInRange(*control.view, span, *expansion);
                        else if (control.field)
                            answer = nextTextField_->textFieldShouldChangeCharactersInRange(*control.field, span,
                                                                                            *expansion);
                        else answer = nextSearchBar_->searchBarShouldChangeTextInRange(*control.bar, span, *expansion);
                        // On a refusal the answer is false as well: the typed text is already in
                        // the control, which would otherwise insert it twice.
                        apply = answer;
                        if (!apply) textChanged(control);   // the typed text stays in place
                    }
                    if (apply) {
                        // Has a value: the same span was compared with the typed abbreviation
                        // above.
                        const std::string old = *substring(text, span);
                        const long expansionLength = utf16Length(*expansion);
                        {
                            ScrollingOff still(control.view);
                            // Registration was switched off at the top; it is on just for the
                            // replacement, so that this one step can be undone, and off again so
                            // that the destructor's call still matches.
                            if (provideUndoSupport_) undo.enableUndoRegistration();
                            replaceUndoably(control, text, span, old, Range{span.location, expansionLength}, *expansion);
                            if (provideUndoSupport_) undo.disableUndoRegistration();
                        }
                        if (control.view) {
                            // With span {4, 3} and 13 units inserted the caret goes to 17; a
                            // cursorOffset of 5 puts it at 12.
                            const long caret = span.location + expansionLength - cursorOffset;
                            control.view->setSelectedRange(Range{caret, 0});
                            // Shows the character before the caret, held within the text; a caret
                            // at 0 gives -1 and no scrolling.
                            const long visible = std::min(utf16Length(control.view->text()), caret - 1);
                            if (visible >= 0) control.view->scrollRangeToVisible(Range{visible, 1});
                        }
                        // Starts afresh, so that the abbreviation just replaced cannot match
                        // again.
                        clearKeyLog();
                        playSound();
                        expanded = true;
                        answer = false;
                    }
                }
            }
        }
        // Bookkeeping: a deletion of the character just typed shortens the key log.
        if (range.location == last.location && range.length == 1 && keyLog_ && !keyLog_->empty()) {
            // A letter typed at 5 and deleted as {5, 1} leaves the log one shorter and lastRange_
            // at {4, 1}. A deletion at 4 then shortens it again, and a letter typed at 5 counts as
            // moving forward. At 0 nothing lies before, so the place stays.
            dropLastCharacter(*keyLog_);
            lastRange_ = range.location == 0 ? Range{0, 1} : Range{range.location - 1, 1};
        } else {
            lastRange_ = range;
        }
    }
    if (askedNext || expanded) return answer;
    switch (control.kind) {
        case Watched::Kind::TextView:
            return !nextTextView_ || nextTextView_->textViewShouldChangeTextInRange(*control.view, range, typed);
        case Watched::Kind::TextField:
            return !nextTextField_ || nextTextField_->textFieldShouldChangeCharactersInRange(*control.field, range, typed);
        case Watched::Kind::SearchBar:
            return !nextSearchBar_ || nextSearchBar_->searchBarShouldChangeTextInRange(*control.bar, range, typed);
    }
    return true;
}

// ---- text view ------------------------------------------------------------------

bool SNPDelegateController::textViewShouldBeginEditing(platform::TextView& view) {
    // Each start of editing gets an empty log; what was typed in another control must not count
    // here.
    initController();
    return !nextTextView_ || nextTextView_->textViewShouldBeginEditing(view);
}

void SNPDelegateController::textViewDidBeginEditing(platform::TextView& view) {
    if (nextTextView_) nextTextView_->textViewDidBeginEditing(view);
}

bool SNPDelegateController::textViewShouldEndEditing(platform::TextView& view) {
    return !nextTextView_ || nextTextView_->textViewShouldEndEditing(view);
}

void SNPDelegateController::textViewDidEndEditing(platform::TextView& view) {
    if (nextTextView_) nextTextView_->textViewDidEndEditing(view);
}

bool SNPDelegateController::textViewShouldChangeTextInRange(platform::TextView& view, Range range,
                                                            const std::string& replacement) {
    Watched w = Watched::of(view);
    return watchChange(w, range, replacement);
}

void SNPDelegateController::textViewDidChange(platform::TextView& view) {
    if (nextTextView_) nextTextView_->textViewDidChange(view);
}

void SNPDelegateController::textViewDidChangeSelection(platform::TextView& view) {
    clearKeyLog();
    if (nextTextView_) nextTextView_->textViewDidChangeSelection(view);
}

// ---- scroll view ------------------------------------------------------------------

void SNPDelegateController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    // Scrolling does not affect the log; the scroll methods only pass the message on.
    if (nextScrollView_) nextScrollView_->scrollViewDidScroll(scrollView);
}

void SNPDelegateController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
    if (nextScrollView_) nextScrollView_->scrollViewWillBeginDragging(scrollView);
}

void SNPDelegateController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) {
    if (nextScrollView_) nextScrollView_->scrollViewDidEndDragging(scrollView, willDecelerate);
}

void SNPDelegateController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    if (nextScrollView_) nextScrollView_->scrollViewDidEndDecelerating(scrollView);
}

void SNPDelegateController::scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) {
    if (nextScrollView_) nextScrollView_->scrollViewDidEndScrollingAnimation(scrollView);
}

bool SNPDelegateController::scrollViewShouldScrollToTop(platform::ScrollView& scrollView) {
    return !nextScrollView_ || nextScrollView_->scrollViewShouldScrollToTop(scrollView);
}

void SNPDelegateController::scrollViewDidScrollToTop(platform::ScrollView& scrollView) {
    if (nextScrollView_) nextScrollView_->scrollViewDidScrollToTop(scrollView);
}

// ---- text field ---------------------------------------------------------------------

bool SNPDelegateController::textFieldShouldBeginEditing(platform::TextField& field) {
    initController();
    return !nextTextField_ || nextTextField_->textFieldShouldBeginEditing(field);
}

void SNPDelegateController::textFieldDidBeginEditing(platform::TextField& field) {
    if (nextTextField_) nextTextField_->textFieldDidBeginEditing(field);
}

bool SNPDelegateController::textFieldShouldEndEditing(platform::TextField& field) {
    return !nextTextField_ || nextTextField_->textFieldShouldEndEditing(field);
}

void SNPDelegateController::textFieldDidEndEditing(platform::TextField& field) {
    if (nextTextField_) nextTextField_->textFieldDidEndEditing(field);
}

bool SNPDelegateController::textFieldShouldChangeCharactersInRange(platform::TextField& field, Range range,
                                                                   const std::string& replacement) {
    Watched w = Watched::of(field);
    return watchChange(w, range, replacement);
}

bool SNPDelegateController::textFieldShouldClear(platform::TextField& field) {
    // The next delegate decides first: if it refuses, the text stays and so does the log.
    if (nextTextField_ && !nextTextField_->textFieldShouldClear(field)) return false;
    clearKeyLog();
    return true;
}

bool SNPDelegateController::textFieldShouldReturn(platform::TextField& field) {
    if (nextTextField_ && !nextTextField_->textFieldShouldReturn(field)) return false;
    clearKeyLog();
    return true;
}

// ---- search bar -------------------------------------------------------------------------

bool SNPDelegateController::searchBarShouldBeginEditing(platform::SearchBar& bar) {
    initController();
    return !nextSearchBar_ || nextSearchBar_->searchBarShouldBeginEditing(bar);
}

void SNPDelegateController::searchBarTextDidBeginEditing(platform::SearchBar& bar) {
    if (nextSearchBar_) nextSearchBar_->searchBarTextDidBeginEditing(bar);
}

bool SNPDelegateController::searchBarShouldEndEditing(platform::SearchBar& bar) {
    return !nextSearchBar_ || nextSearchBar_->searchBarShouldEndEditing(bar);
}

void SNPDelegateController::searchBarTextDidEndEditing(platform::SearchBar& bar) {
    if (nextSearchBar_) nextSearchBar_->searchBarTextDidEndEditing(bar);
}

void SNPDelegateController::searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) {
    // An emptied bar has nothing before the cursor, so the log must be empty as well.
    if (text.empty()) clearKeyLog();
    if (nextSearchBar_) nextSearchBar_->searchBarTextDidChange(bar, text);
}

bool SNPDelegateController::searchBarShouldChangeTextInRange(platform::SearchBar& bar, Range range,
                                                             const std::string& text) {
    Watched w = Watched::of(bar);
    return watchChange(w, range, text);
}

void SNPDelegateController::searchBarSearchButtonClicked(platform::SearchBar& bar) {
    // Search, cancel and bookmark end the run of typing; the log is cleared before the next
    // delegate acts.
    clearKeyLog();
    if (nextSearchBar_) nextSearchBar_->searchBarSearchButtonClicked(bar);
}

void SNPDelegateController::searchBarCancelButtonClicked(platform::SearchBar& bar) {
    clearKeyLog();
    if (nextSearchBar_) nextSearchBar_->searchBarCancelButtonClicked(bar);
}

void SNPDelegateController::searchBarBookmarkButtonClicked(platform::SearchBar& bar) {
    clearKeyLog();
    if (nextSearchBar_) nextSearchBar_->searchBarBookmarkButtonClicked(bar);
}

// ---- web view -----------------------------------------------------------------------------

const std::string& SNPDelegateController::pageScript() {
    // The script reports keys of the focused element, except Return, by sending the page to an
    // address that webViewShouldStartLoadWithRequest() catches. The position is read at the
    // keypress, before the letter is in, so it is that letter's own index; the report waits 1 ms
    // so that the letter is there when SOMMTXReplace runs. The flag at the top keeps a second run
    // from adding the listeners twice. Focus changes send "clear".
    static const std::string script = R"JS((function () {
  if (window.SOMMTXInstalled) return;
  window.SOMMTXInstalled = true;
  var focused = null;
  function go(path) { window.location.href = 'x-com.snipora.touch:///' + path; }
  function keyText(k) {
    return escape(k).replace(/\+/g, '%2B').replace(/\*/g, '%2A').replace(/\//g, '%2F')
                    .replace(/@/g, '%40').replace(/%20/g, ' ');
  }
  function onKey(e) {
    var code = e.charCode || e.keyCode;
    if (code == 13) return;
    var element = e.target, position = element.selectionStart, key = String.fromCharCode(code);
    setTimeout(function () { go(keyText(key) + '/' + code + '/' + position); }, 1);
  }
  document.addEventListener('focusin', function (e) {
    focused = e.target;
    focused.addEventListener('keypress', onKey, false);
    go('clear');
  }, true);
  document.addEventListener('focusout', function (e) {
    if (focused) focused.removeEventListener('keypress', onKey, false);
    focused = null;
    go('clear');
  }, true);
  window.SOMMTXReplace = function (position, length, replacement) {
    var element = focused || document.activeElement;
    if (!element || typeof element.value != 'string') return;
    var start = position - length + 1, text = decodeURIComponent(replacement), value = element.value;
    element.value = value.substring(0, start) + text + value.substring(position + 1);
    element.setSelectionRange(start + text.length, start + text.length);
  };
  window.SOMMTXPlaceCursor = function (position) {
    var element = focused || document.activeElement;
    if (element && element.setSelectionRange) element.setSelectionRange(position, position);
  };
})();)JS";
    return script;
}

void SNPDelegateController::handleWebKey(platform::WebView& view, const std::string& address) {
    // "x-com.snipora.touch:///KEY/CODE/POSITION"
    std::string path = address.substr(std::string(kWebScheme).size() + 1);
    if (path.rfind("//", 0) == 0) {
        auto slash = path.find('/', 2);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    std::vector<std::string> parts;
    // Cut at slashes before unescaping, since a typed '/' arrives as %2F and must not count as a
    // separator. There is at least one part, so parts[0] exists even for an empty path.
    for (size_t start = 0;;) {
        auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::optional<std::string> key = percentUnescaped(parts[0]);
    if (!key || key->empty()) return;
    if (*key == "clear") {
        clearKeyLog();
        return;
    }
    if (!keyLog_) initController();
    if (*key == "\b" && !keyLog_->empty()) {
        dropLastCharacter(*keyLog_);
        return;
    }
    appendToKeyLog(*key);
    bool spaceDelimited = false;
    if (!triggerMatching(*key, spaceDelimited)) return;
    std::shared_ptr<SNPSnippet> snippet;
    long cursor = 0;
    std::optional<std::string> expansion = handleAbbreviation(*keyLog_, &snippet, &cursor);
    if (!expansion) {
        if (spaceDelimited) *keyLog_ += " ";
        return;
    }
    // The position is a whole number or nothing reaches the page.
    const std::string position = parts.size() > 2 ? parts[2] : std::string();
    long at = -1;
    // The whole text has to be the number: "12x" stops short of the end, and "-1" is refused as
    // negative.
    auto [end, ec] = std::from_chars(position.data(), position.data() + position.size(), at);
    clearKeyLog();
    if (position.empty() || ec != std::errc() || end != position.data() + position.size() || at < 0) return;
    // The span replaced ends at the position: the abbreviation, with its space when one ended it.
    const long length = utf16Length(snippet->abbreviation()) + (spaceDelimited ? 1 : 0);
    // For "brb" with its last letter at 6 the page gets position 6 and length 3 and replaces from
    // 6 - 3 + 1 = 4; ended by a space at 7, position 7 and length 4 give 4 again.
    view.stringByEvaluatingJavaScriptFromString("SOMMTXReplace(" + std::to_string(at) + ", " + std::to_string(length) +
                                                ", \"" + percentEscaped(*expansion) + "\");");
    playSound();
}

bool SNPDelegateController::webViewShouldStartLoadWithRequest(platform::WebView& view, const std::string& url,
                                                              platform::WebViewNavigationType type) {
    // Scheme names ignore case, so both sides are compared in lower case. An address of this
    // scheme is a message, not a page: it is not loaded and the next delegate does not hear of it.
    const std::string scheme = std::string(kWebScheme) + ":";
    if (url.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
        handleWebKey(view, url);
        return false;
    }
    return !nextWebView_ || nextWebView_->webViewShouldStartLoadWithRequest(view, url, type);
}

void SNPDelegateController::webViewDidStartLoad(platform::WebView& view) {
    if (nextWebView_) nextWebView_->webViewDidStartLoad(view);
}

void SNPDelegateController::webViewDidFinishLoad(platform::WebView& view) {
    // Each loaded page needs the script anew, and a log from the page before must not carry over.
    initController();
    view.stringByEvaluatingJavaScriptFromString(pageScript());
    if (nextWebView_) nextWebView_->webViewDidFinishLoad(view);
}

void SNPDelegateController::webViewDidFailLoadWithError(platform::WebView& view, const platform::Error& error) {
    if (nextWebView_) nextWebView_->webViewDidFailLoadWithError(view, error);
}
