#pragma once
// The snippet expansion proxy: a delegate placed between a text control
// (text view, text field, search bar or web view) and its real delegate, the
// next delegate (not owned). It watches what the user types; when the typed
// tail ends with the abbreviation of a shared snippet, it replaces the
// abbreviation in the control with the snippet's text (macros filled in),
// registers the change with the control's undo manager under "Snipora",
// puts the cursor where the snippet says and plays a short sound.
//
// Every delegate message goes on to the next delegate; a next delegate
// counts as implementing every operation of the interfaces it has (its
// answers are the defaults where it keeps them). Without one, the proxy
// answers as a delegate without the operation does (YES to questions).
// The owner keeps the proxy, makes it the control's delegate, sets itself
// as next delegate and calls willEnterForeground when the application
// returns to the foreground. Main thread only.

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SearchBar.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/Value.hpp"
#include "platform/WebView.hpp"
#include "snippets/SNPMacroFiller.hpp"

class SNPSnippet;

class SNPDelegateController : public platform::TextViewDelegate,
                              public platform::TextFieldDelegate,
                              public platform::SearchBarDelegate,
                              public platform::WebViewDelegate {
public:
    // "No change seen since the last reset" in lastRange.
    static constexpr long kNotFound = LONG_MAX;
    // Changes this long or longer (pastes, dictation) are not watched.
    static constexpr long kLongestWatchedChange = 20;
    // The page address scheme of the web watcher.
    static constexpr const char* kWebScheme = "x-com.snipora.touch";

    SNPDelegateController();
    ~SNPDelegateController() override;
    SNPDelegateController(const SNPDelegateController&) = delete;
    SNPDelegateController& operator=(const SNPDelegateController&) = delete;

    // The next delegate: whichever of the control interfaces it has receive
    // the messages of that control. Not owned; nullptr removes it.
    template <class Delegate>
    void setNextDelegate(Delegate* delegate) {
        nextTextView_ = dynamic_cast<platform::TextViewDelegate*>(delegate);
        nextTextField_ = dynamic_cast<platform::TextFieldDelegate*>(delegate);
        nextSearchBar_ = dynamic_cast<platform::SearchBarDelegate*>(delegate);
        nextWebView_ = dynamic_cast<platform::WebViewDelegate*>(delegate);
        nextScrollView_ = dynamic_cast<platform::ScrollViewDelegate*>(delegate);
    }
    void setNextDelegate(std::nullptr_t) { setNextDelegate(static_cast<platform::TextViewDelegate*>(nullptr)); }
    // The next delegate as a text view's delegate (nullptr when it is none).
    platform::TextViewDelegate* nextDelegate() const { return nextTextView_; }
    platform::TextFieldDelegate* nextTextFieldDelegate() const { return nextTextField_; }
    platform::SearchBarDelegate* nextSearchBarDelegate() const { return nextSearchBar_; }
    platform::WebViewDelegate* nextWebViewDelegate() const { return nextWebView_; }

    // --- state ---
    // The typed-key log; nullopt before the first editing start.
    const std::optional<std::string>& keyLog() const { return keyLog_; }
    void setKeyLog(std::optional<std::string> log) { keyLog_ = std::move(log); }
    platform::Range lastRange() const { return lastRange_; }
    void setLastRange(platform::Range range) { lastRange_ = range; }
    // The snippets being filled in, outermost first (empty between expansions).
    const std::vector<const void*>& linkChain() const { return macros_.linkChain(); }
    bool provideUndoSupport() const { return provideUndoSupport_; }
    void setProvideUndoSupport(bool provide) { provideUndoSupport_ = provide; }
    unsigned snippetCount() const { return snippetCount_; }
    unsigned charactersSaved() const { return charactersSaved_; }
    // Statistics by snippet identifier, kept only once a caller supplies the dictionaries.
    const std::optional<platform::Dictionary>& lastUsed() const { return lastUsed_; }
    void setLastUsed(std::optional<platform::Dictionary> d) { lastUsed_ = std::move(d); }
    const std::optional<platform::Dictionary>& useCount() const { return useCount_; }
    void setUseCount(std::optional<platform::Dictionary> d) { useCount_ = std::move(d); }

    // --- own operations ---
    // Prepares the proxy when editing begins: the ignore-case switch, an
    // empty key log, and on the first editing start the snippet store's load.
    void initController();
    void clearKeyLog();
    void resetKeyLog();
    // Appends typed text to the key log, which keeps only the characters a
    // look-up reads (the store's look-behind).
    void appendToKeyLog(const std::string& typed);
    // Reloads the snippet store when the shared settings changed since they were read.
    void willEnterForeground();
    std::optional<platform::Value> valueForSetting(const std::string& key) const;
    bool boolForSetting(const std::string& key) const;
    static platform::Value settings();
    void updateStats(const SNPSnippet& snippet);

    // The expansion of the abbreviation that ends `keyLog`, or nullopt.
    // `snippet` receives the snippet found (also when expansion is off),
    // `cursorPosition` the cursor's offset from the end of the expansion (0: none).
    std::optional<std::string> handleAbbreviation(const std::string& keyLog, std::shared_ptr<SNPSnippet>* snippet,
                                                  long* cursorPosition);
    std::optional<std::string> pasteSnippet(const std::shared_ptr<SNPSnippet>& snippet,
                                            const std::string& abbreviation, int abbreviationMode,
                                            int replacementMode, long* cursorPosition);
    // The macro filler (see SNPMacroFiller): fills in `plainText` in place.
    void formatPlainText(std::string& plainText, std::string* formattedText, long* cursorPosition,
                         const SNPSnippet& snippet, const std::string& abbreviation, int abbreviationMode);
    void teReplace(std::string& text, platform::Date date, const platform::Dictionary& locale,
                   int caseConversionMode);

    // The undoable replacement: `oldRange` of `text` (which must hold
    // `oldText`) becomes `newText`, the control shows the result, and the
    // inverse is registered with the control's undo manager. False (and
    // nothing changed) when the range does not hold the old text.
    bool setTextView(platform::TextView& view, std::string text, platform::Range oldRange, const std::string& oldText,
                     platform::Range newRange, const std::string& newText);
    bool setTextField(platform::TextField& field, std::string text, platform::Range oldRange,
                      const std::string& oldText, platform::Range newRange, const std::string& newText);
    bool setSearchBar(platform::SearchBar& bar, std::string text, platform::Range oldRange, const std::string& oldText,
                      platform::Range newRange, const std::string& newText);

    // --- class-level ---
    // Whether the snippet application is there to be opened.
    static bool isSniporaTouchInstalled();
    // Whether the snippet application shares settings now.
    static bool snippetsAreShared();
    static void setExpansionEnabled(bool enabled);
    static bool expansionEnabled();
    // The script the web watcher puts into every loaded page.
    static const std::string& pageScript();

    // --- text view ---
    bool textViewShouldBeginEditing(platform::TextView& view) override;
    void textViewDidBeginEditing(platform::TextView& view) override;
    bool textViewShouldEndEditing(platform::TextView& view) override;
    void textViewDidEndEditing(platform::TextView& view) override;
    bool textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(platform::TextView& view) override;
    void textViewDidChangeSelection(platform::TextView& view) override;

    // --- scroll view (of a text view) ---
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(platform::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(platform::ScrollView& scrollView) override;

    // --- text field ---
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldClear(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    // --- search bar ---
    bool searchBarShouldBeginEditing(platform::SearchBar& bar) override;
    void searchBarTextDidBeginEditing(platform::SearchBar& bar) override;
    bool searchBarShouldEndEditing(platform::SearchBar& bar) override;
    void searchBarTextDidEndEditing(platform::SearchBar& bar) override;
    void searchBarTextDidChange(platform::SearchBar& bar, const std::string& text) override;
    bool searchBarShouldChangeTextInRange(platform::SearchBar& bar, platform::Range range,
                                          const std::string& text) override;
    void searchBarSearchButtonClicked(platform::SearchBar& bar) override;
    void searchBarCancelButtonClicked(platform::SearchBar& bar) override;
    void searchBarBookmarkButtonClicked(platform::SearchBar& bar) override;

    // --- web view ---
    bool webViewShouldStartLoadWithRequest(platform::WebView& view, const std::string& url,
                                           platform::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::WebView& view) override;
    void webViewDidFinishLoad(platform::WebView& view) override;
    void webViewDidFailLoadWithError(platform::WebView& view, const platform::Error& error) override;

private:
    struct Watched;
    bool watchChange(Watched& control, platform::Range range, const std::string& typed);
    bool replaceUndoably(Watched& control, std::string text, platform::Range oldRange, const std::string& oldText,
                         platform::Range newRange, const std::string& newText);
    // Tells the next delegate of a content the proxy set.
    void textChanged(Watched& control);
    // The expansion trigger of a watched change: false when no match is to be tried.
    bool triggerMatching(const std::string& typed, bool& spaceDelimited);
    void handleWebKey(platform::WebView& view, const std::string& path);
    static void playSound();
    SNPMacroFiller::Snippet macroSnippet(const SNPSnippet& snippet) const;

    std::optional<std::string> keyLog_;
    platform::Range lastRange_{kNotFound, 0};
    bool linkChainMade_ = false;
    SNPMacroFiller macros_;
    unsigned snippetCount_ = 0;
    unsigned charactersSaved_ = 0;
    std::optional<platform::Dictionary> lastUsed_;
    std::optional<platform::Dictionary> useCount_;
    platform::TextViewDelegate* nextTextView_ = nullptr;
    platform::TextFieldDelegate* nextTextField_ = nullptr;
    platform::SearchBarDelegate* nextSearchBar_ = nullptr;
    platform::WebViewDelegate* nextWebView_ = nullptr;
    platform::ScrollViewDelegate* nextScrollView_ = nullptr;
    bool provideUndoSupport_ = true;
    // Inverse calls registered with a control's undo manager hold this, so
    // that an undo after the proxy is gone does nothing.
    std::shared_ptr<SNPDelegateController*> self_;
};
