#pragma once
// A web view that records what it loads: an HTML text with its base address,
// or an address. Nothing is fetched. Each load asks the delegate first; a
// test or the driver can follow a link, which the delegate decides like any
// load. Loads start at once and finish on the next run-loop pass.

#include <string>
#include <vector>

#include "platform/Error.hpp"
#include "platform/View.hpp"

namespace platform {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView& view, const std::string& url, WebViewNavigationType type) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& view) {}
    virtual void webViewDidFinishLoad(WebView& view) {}
    virtual void webViewDidFailLoadWithError(WebView& view, const Error& error) {}
};

class WebView : public View {
public:
    WebView() = default;
    explicit WebView(const Rect& frame) : View(frame) {}
    ~WebView() override;
    std::string kindName() const override { return "WebView"; }

    WebViewDelegate* delegate() const { return delegate_; }
    void setDelegate(WebViewDelegate* d) { delegate_ = d; }

    // The base address "" stands for about:blank when the delegate is asked.
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadRequest(const std::string& url);
    const std::string& html() const { return html_; }
    const std::string& baseURL() const { return base_; }
    // The address shown now: the last loaded address, or the base address of an HTML text.
    const std::string& url() const { return url_; }
    bool isLoading() const { return loading_; }
    bool canGoBack() const { return position_ > 0; }
    bool canGoForward() const { return position_ + 1 < static_cast<long>(history_.size()); }
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    bool scalesPageToFit() const { return scales_; }
    void setScalesPageToFit(bool s) { scales_ = s; }
    // Scripts are recorded and answer "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }

    // A tap on a link: the delegate decides; an allowed link loads that address.
    bool followLink(const std::string& url, WebViewNavigationType type = WebViewNavigationType::LinkClicked);
    // The address the shown page's click handler goes to (an onclick that
    // sets document.location to a quoted address); "" when it has none.
    std::string clickAddress() const;
    // A tap on the page outside any link: the click handler's address is
    // followed as a script's load (navigation type Other). False when the
    // page has no handler or the delegate refused.
    bool tapPage();
    // Makes the current load fail with the error (tests).
    void failLoad(const Error& error);

    // The page as plain text: tags dropped, breaks and paragraphs as line breaks.
    std::string plainText() const;
    static std::string plainTextOfHTML(const std::string& html);

private:
    bool start(const std::string& url, WebViewNavigationType type);
    WebViewDelegate* delegate_ = nullptr;
    std::string html_, base_, url_;
    std::vector<std::string> history_;
    long position_ = -1;
    bool loading_ = false;
    bool scales_ = false;
    unsigned loadNumber_ = 0;
    std::vector<std::string> scripts_;
};

}  // namespace platform
