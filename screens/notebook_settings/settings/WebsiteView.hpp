#pragma once
// The in-app browser for the service's web pages: its home page, the
// announcements page, or an address a caller gives. Pages of the service
// load over HTTPS from the web address setting ("WebAddress", like the
// service address). A tapped link stays inside only when its host is the
// web domain (the web address's host without a leading "www.") or ends
// with "." and that domain; any other tapped link goes to the system
// browser and the page stays. A failed load shows an error page whose text
// is escaped. On a phone a toolbar holds back and forward; on a tablet the
// settings container's toolbar carries them. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "navigation/AppState.hpp"
#include "platform/NavigationController.hpp"
#include "platform/WebView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class WebsiteView : public PZNavigationBarTitleCustomViewController,
                    public platform::WebViewDelegate,
                    public StateItemProtocol {
public:
    enum Type : std::int32_t { kTypeAddress = 0, kTypeAnnouncements = 1 };
    static constexpr const char* kWebAddressKey = "WebAddress";
    static constexpr const char* kDefaultWebAddress = "https://www.plinkora.com";

    WebsiteView(const std::string& nibName, std::optional<std::string> url);
    WebsiteView(const std::string& nibName, std::int32_t type);
    ~WebsiteView() override;

    // The web address setting, without a trailing "/"; only "https" addresses
    // count (another one reads as the default).
    static std::string webAddress();
    static void setWebAddress(const std::string& address);
    // The web address's host, lower case, without a leading "www.".
    static std::string webDomain();
    static std::string homePageAddress();
    static std::string announcementsAddress();
    // Whether a tapped link to this address loads inside.
    static bool loadsInside(const std::string& url);
    // The error page for a failure's description (escaped).
    static std::string errorPage(const std::string& description);

    // A page for the service's home page: the tablet's detail pane, else
    // pushed, animated, on the settings stack.
    static std::shared_ptr<WebsiteView> displayWebsiteView();
    static std::shared_ptr<WebsiteView> websiteViewForURL(const std::string& url);
    static std::shared_ptr<WebsiteView> websiteViewWithType(std::int32_t type);

    std::int32_t type() const { return type_; }
    const std::optional<std::string>& webURL() const { return webURL_; }
    const std::shared_ptr<platform::WebView>& plinkoraView() const { return plinkoraView_; }
    const std::shared_ptr<platform::Toolbar>& toolBar() const { return toolBar_; }
    const platform::BarButtonItemRef& backButton() const { return backButton_; }
    const platform::BarButtonItemRef& nextButton() const { return nextButton_; }
    const std::vector<platform::BarButtonItemRef>& otherToolbarButtons() const { return otherToolbarButtons_; }

    std::optional<StateItem> controllerState() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    bool webViewShouldStartLoadWithRequest(platform::WebView& view, const std::string& url,
                                           platform::WebViewNavigationType type) override;
    void webViewDidStartLoad(platform::WebView& view) override;
    void webViewDidFinishLoad(platform::WebView& view) override;
    void webViewDidFailLoadWithError(platform::WebView& view, const platform::Error& error) override;

private:
    std::int32_t type_ = kTypeAddress;
    std::optional<std::string> webURL_;
    std::shared_ptr<platform::WebView> plinkoraView_;
    std::shared_ptr<platform::Toolbar> toolBar_;
    platform::BarButtonItemRef backButton_, nextButton_;
    std::vector<platform::BarButtonItemRef> otherToolbarButtons_;
};
