/*
 * Turns each load into a question to the delegate, a started state and a finish posted to the main
 * run loop, without fetching anything. Loads, links, history moves and reloads all pass through
 * start(), and the shown address and history change only after it answers true, so a refusal
 * leaves the page as it was. The rest reads the kept HTML text by plain string searching: one part
 * finds a click handler's address, another reduces the page to text.
 */
#include "platform/WebView.hpp"

#include <cctype>

#include "platform/RunLoop.hpp"

namespace platform {

WebView::~WebView() = default;

// The delegate's should-start and did-start calls both come before the caller stores the new page,
// so url() and html() still answer the old one during them.
bool WebView::start(const std::string& url, WebViewNavigationType type) {
    if (delegate_ && !delegate_->webViewShouldStartLoadWithRequest(*this, url.empty() ? "about:blank" : url, type))
        return false;
    loading_ = true;
    // Numbers each load so that a posted finish can tell whether it is still the current one. With
    // loads 1 and 2 started in the same pass, the finish of 1 sees 2 here and does nothing.
    unsigned number = ++loadNumber_;
    if (delegate_) delegate_->webViewDidStartLoad(*this);
    // The posted block holds the view weakly: a view released before the next pass is not called,
    // and one still there is kept alive through the delegate's call.
    std::weak_ptr<Object> weak = weak_from_this();
    RunLoop::main().post([weak, this, number] {
        auto keep = weak.lock();
        if (!keep || number != loadNumber_ || !loading_) return;
        loading_ = false;
        if (delegate_) delegate_->webViewDidFinishLoad(*this);
    });
    return true;
}

// An HTML text gets no history entry, so the position and the entries around it stay as they were.
void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    if (!start(baseURL, WebViewNavigationType::Other)) return;
    html_ = html;
    base_ = baseURL;
    url_ = baseURL;
    setNeedsDisplay();
}

void WebView::loadRequest(const std::string& url) {
    if (!start(url, WebViewNavigationType::Other)) return;
    // Entries ahead of the position are dropped before the new one is added. With a, b, c and
    // position 1, loading d leaves a, b, d and position 2; on a new view, position -1 resizes to
    // zero.
    history_.resize(static_cast<size_t>(position_ + 1));
    history_.push_back(url);
    position_ = static_cast<long>(history_.size()) - 1;
    url_ = url;
    html_.clear();
    setNeedsDisplay();
}

bool WebView::followLink(const std::string& url, WebViewNavigationType type) {
    if (!start(url, type)) return false;
    history_.resize(static_cast<size_t>(position_ + 1));
    history_.push_back(url);
    position_ = static_cast<long>(history_.size()) - 1;
    url_ = url;
    html_.clear();
    return true;
}

std::string WebView::clickAddress() const {
    // The first onclick attribute inside a tag (not in the page's text).
    size_t onclick = html_.find("onclick=");
    // An onclick is inside a tag when the nearest '<' before it comes after the nearest '>'. In
    // "<b>onclick=" the '>' is nearer, so the search goes on.
    while (onclick != std::string::npos) {
        size_t tagStart = html_.rfind('<', onclick), lastEnd = html_.rfind('>', onclick);
        if (tagStart != std::string::npos && (lastEnd == std::string::npos || lastEnd < tagStart)) break;
        onclick = html_.find("onclick=", onclick + 1);
    }
    if (onclick == std::string::npos) return "";
    size_t location = html_.find("document.location", onclick);
    size_t tagEnd = html_.find('>', onclick);
    if (location == std::string::npos || (tagEnd != std::string::npos && location > tagEnd)) return "";
    size_t open = html_.find_first_of("'", location);
    if (open == std::string::npos) return "";
    size_t close = html_.find('\'', open + 1);
    if (close == std::string::npos) return "";
    return html_.substr(open + 1, close - open - 1);
}

bool WebView::tapPage() {
    std::string address = clickAddress();
    if (address.empty()) return false;
    return followLink(address, WebViewNavigationType::Other);
}

void WebView::goBack() {
    // The position moves only once the load is allowed; a refused step stays on the same entry.
    if (!canGoBack() || !start(history_[static_cast<size_t>(position_ - 1)], WebViewNavigationType::BackForward)) return;
    url_ = history_[static_cast<size_t>(--position_)];
}

void WebView::goForward() {
    if (!canGoForward() || !start(history_[static_cast<size_t>(position_ + 1)], WebViewNavigationType::BackForward)) return;
    url_ = history_[static_cast<size_t>(++position_)];
}

void WebView::reload() { start(url_, WebViewNavigationType::Reload); }

// The finish already posted finds this flag cleared, so the delegate hears neither a finish nor a
// failure.
void WebView::stopLoading() { loading_ = false; }

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    return "";
}

void WebView::failLoad(const Error& error) {
    // Cleared before the delegate is told, so the posted finish cannot follow the failure.
    loading_ = false;
    if (delegate_) delegate_->webViewDidFailLoadWithError(*this, error);
}

std::string WebView::plainText() const { return html_.empty() ? url_ : plainTextOfHTML(html_); }

std::string WebView::plainTextOfHTML(const std::string& html) {
    std::string out;
    size_t i = 0;
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            std::string tag = lower(html.substr(i + 1, end - i - 1));
            std::string name = tag.substr(0, tag.find_first_of(" \t\n/"));
            // A closing tag starts with '/', which leaves the name empty above; it is read again
            // from the second character. "/p" gives "p", so closing tags break lines too.
            if (name.empty() && tag.size() > 1) name = tag.substr(1, tag.find_first_of(" \t\n", 1) - 1);
            if (name == "style" || name == "script" || name == "head") {
                size_t close = lower(html).find("</" + name, end);
                i = close == std::string::npos ? html.size() : html.find('>', close) + 1;
                continue;
            }
            if (name == "br" || name == "p" || name == "div" || name == "li" || name == "tr")
                if (!out.empty() && out.back() != '\n') out += '\n';
            // An embedded page (a video player) shows nothing of its own here: its address stands for it.
            if (name == "iframe") {
                const size_t src = tag.find("src=");
                if (src != std::string::npos && src + 4 < tag.size()) {
                    // An opening quote moves the start one further, past src= and the quote, and
                    // the address ends at the matching quote; an unquoted one ends at white space
                    // or the tag's end.
                    const char quote = tag[src + 4];
                    const size_t from = src + (quote == '"' || quote == '\'' ? 5 : 4);
                    const size_t to = quote == '"' || quote == '\'' ? tag.find(quote, from) : tag.find_first_of(" \t\n", from);
                    // The address as written (the tag was read in lower case).
                    const std::string written = html.substr(i + 1, end - i - 1);
                    if (!out.empty() && out.back() != '\n') out += '\n';
                    out += "[embedded page: " + written.substr(from, to == std::string::npos ? std::string::npos : to - from) +
                           "]\n";
                }
            }
            i = end + 1;
            continue;
        }
        if (c == '&') {
            size_t semi = html.find(';', i);
            // The limit keeps a stray '&' from pairing with a distant semicolon. "&nbsp;" has its
            // semicolon 5 places on. An unknown entity falls through and is copied as written.
            if (semi != std::string::npos && semi - i <= 6) {
                std::string ent = html.substr(i + 1, semi - i - 1);
                const char* rep = ent == "amp" ? "&" : ent == "lt" ? "<" : ent == "gt" ? ">" : ent == "quot" ? "\""
                                  : ent == "nbsp" ? " " : ent == "#39" ? "'" : nullptr;
                if (rep) {
                    out += rep;
                    i = semi + 1;
                    continue;
                }
            }
        }
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        // Runs of white space collapse to one space, with none at the start or after a line break.
        // Decoded entities skip this test, so two "&nbsp;" in a row give two spaces.
        if (!(c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n'))) out += c;
        ++i;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    return out;
}

}  // namespace platform
