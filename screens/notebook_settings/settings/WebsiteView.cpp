/*
 * Shows web pages inside the app and decides which tapped links stay there. The static address
 * functions all derive from the stored web address, so the home page, the announcements page and
 * the link test follow the same setting. A page gets its address at construction, builds its views
 * in loadView and starts the first load in viewDidLoad. The web view then reports back through the
 * delegate methods, which drive the activity indicator, the back and forward buttons and the error
 * page. The delegate is attached while the page is showing and detached when it leaves.
 */
#include "screens/notebook_settings/settings/WebsiteView.hpp"

#include <algorithm>
#include <cctype>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/TaskTexts.hpp"
#include "sync/HTTPConnection.hpp"
#include "ui/PZStyle.hpp"

namespace {

// A load ending with this code was cancelled and is not shown to the user as a failure.
constexpr long kCancelledByNewerLoad = -999;
constexpr double kWebToolbarHeight = 44;

std::string lowercase(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so each char passes through
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The length test comes first because the unsigned subtraction would wrap around for a text
    // shorter than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

WebsiteView::WebsiteView(const std::string& nibName, std::optional<std::string> url)
    : PZNavigationBarTitleCustomViewController(nibName), webURL_(std::move(url)) {
    setTitle(PZLocalization::localizedString("Plinkora"));
}

// Delegates with an empty address, then fills in the type. Only the announcements type sets an
// address here; any other type leaves it empty, and viewDidLoad falls back to the home page.
WebsiteView::WebsiteView(const std::string& nibName, std::int32_t type)
    : WebsiteView(nibName, std::optional<std::string>()) {
    type_ = type;
    if (type_ == kTypeAnnouncements) {
        setTitle(PZLocalization::localizedString("Announcements"));
        webURL_ = announcementsAddress();
    }
}

WebsiteView::~WebsiteView() {
    // The web view is shared and may outlive this page, so it must not keep a pointer to it. The
    // view is null if loadView never ran.
    if (plinkoraView_) plinkoraView_->setDelegate(nullptr);
}

// ---- addresses -------------------------------------------------------------------------------------

std::string WebsiteView::webAddress() {
    std::string address = platform::UserDefaults::standard().stringForKey(kWebAddressKey).value_or("");
    if (lowercase(address).rfind("https://", 0) != 0 || HTTPConnection::hostOfURL(address).empty())
        address = kDefaultWebAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// Stores the address as given; webAddress does the checking on each read. An empty address removes
// the setting, which brings the default back.
void WebsiteView::setWebAddress(const std::string& address) {
    if (address.empty())
        platform::UserDefaults::standard().removeObject(kWebAddressKey);
    else
        platform::UserDefaults::standard().setString(kWebAddressKey, address);
}

std::string WebsiteView::webDomain() {
    std::string host = lowercase(HTTPConnection::hostOfURL(webAddress()));
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    return host;
}

// The path can begin with "/" because webAddress has already removed trailing slashes.
std::string WebsiteView::homePageAddress() { return webAddress() + "/index.php"; }
std::string WebsiteView::announcementsAddress() { return webAddress() + "/info/news_ios.php"; }

bool WebsiteView::loadsInside(const std::string& url) {
    const std::string host = lowercase(HTTPConnection::hostOfURL(url));
    const std::string domain = webDomain();
    // The dot in front of the domain matters. With the domain "example.org", "help.example.org"
    // stays inside but "myexample.org" does not. An empty host or domain never matches.
    return !host.empty() && !domain.empty() && (host == domain || endsWith(host, "." + domain));
}

std::string WebsiteView::errorPage(const std::string& description) {
    // The description is put into markup, so it is escaped to show as plain text even when it
    // contains "<" or "&".
    return "<html><body bgcolor='#EEEEEE'><div align='center' style='font-family:Arial, Helvetica, sans-serif'>"
           "<p>&nbsp;</p><p style='font-size:50px'>Internet Error Occured</p><p style='font-size:50px'>" +
           TaskTexts::stringByEscapingForHTML(description) + "</p></div></body></html>";
}

// ---- making and showing ----------------------------------------------------------------------------

std::shared_ptr<WebsiteView> WebsiteView::websiteViewForURL(const std::string& url) {
    return std::make_shared<WebsiteView>(PZStyle::pzStyle().settingsWebviewNIBName(), std::optional<std::string>(url));
}

std::shared_ptr<WebsiteView> WebsiteView::websiteViewWithType(std::int32_t type) {
    return std::make_shared<WebsiteView>(PZStyle::pzStyle().settingsWebviewNIBName(), type);
}

std::shared_ptr<WebsiteView> WebsiteView::displayWebsiteView() {
    auto page = websiteViewForURL(homePageAddress());
    SettingsPage::display(page, true);
    return page;
}

std::optional<StateItem> WebsiteView::controllerState() {
    // Only the announcements page has a state to restore; other pages report none.
    if (type_ == kTypeAnnouncements) return AppState::settingsPageWithName("SettingsAnnouncements");
    return std::nullopt;
}

bool WebsiteView::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return SettingsPage::allowsOrientation(o);
}

// ---- the view -----------------------------------------------------------------------------------------

// The page above a toolbar with back and forward (the layout of the interface file).
void WebsiteView::loadView() {
    auto root = SettingsPage::makeRootView();
    const platform::Rect bounds = root->bounds();
    plinkoraView_ = std::make_shared<platform::WebView>(
        platform::Rect(0, 0, bounds.size.width, bounds.size.height - kWebToolbarHeight));
    plinkoraView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(plinkoraView_);
    toolBar_ = std::make_shared<platform::Toolbar>();
    toolBar_->setFrame(platform::Rect(0, bounds.size.height - kWebToolbarHeight, bounds.size.width, kWebToolbarHeight));
    // The buttons can be handed to another controller on a tablet, so their handlers hold the web
    // view weakly. A tap after the view is gone does nothing.
    std::weak_ptr<platform::WebView> web = plinkoraView_;
    backButton_ = std::make_shared<platform::BarButtonItem>(
        PZLocalization::localizedString("Back"), platform::BarButtonItemStyle::Bordered, [web](platform::BarButtonItem&) {
            if (auto view = web.lock()) view->goBack();
        });
    nextButton_ = std::make_shared<platform::BarButtonItem>(
        PZLocalization::localizedString("Forward"), platform::BarButtonItemStyle::Bordered,
        [web](platform::BarButtonItem&) {
            if (auto view = web.lock()) view->goForward();
        });
    // There is no history yet; webViewDidFinishLoad sets both from the web view after each
    // finished load.
    backButton_->setEnabled(false);
    nextButton_->setEnabled(false);
    otherToolbarButtons_ = {backButton_, nextButton_};
    toolBar_->setItems(otherToolbarButtons_);
    root->addSubview(toolBar_);
    setView(root);
}

void WebsiteView::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    plinkoraView_->setScalesPageToFit(true);
    plinkoraView_->setDelegate(this);
    if (type_ == kTypeAnnouncements) {
        if (PZStyle::isTablet()) {
            backButton_.reset();
            nextButton_.reset();
        } else {
            // On a phone the announcements page has no toolbar, so the web view takes over the 44
            // points reserved for it in loadView.
            toolBar_->removeFromSuperview();
            toolBar_.reset();
            plinkoraView_->setFrame(platform::Rect(0, 0, view()->frame().size.width, view()->frame().size.height));
        }
    } else if (PZStyle::isTablet()) {
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController())
            master->setToolbarItemArray(otherToolbarButtons_);
    }
    plinkoraView_->loadRequest(webURL_.value_or(homePageAddress()));
}

void WebsiteView::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    // viewWillDisappear detached the delegate, so it is attached again before the reload;
    // otherwise the reload's callbacks would not reach this page.
    plinkoraView_->setDelegate(this);
    plinkoraView_->reload();
}

void WebsiteView::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    plinkoraView_->stopLoading();
    // With the delegate gone, no finish or failure callback can turn the activity indicator off,
    // so the next line does it directly.
    plinkoraView_->setDelegate(nullptr);
    platform::Application::setNetworkActivityIndicatorVisible(false);
}

// ---- the page's loads ------------------------------------------------------------------------------------

bool WebsiteView::webViewShouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                                    platform::WebViewNavigationType type) {
    // Only tapped links are tested. Loads started by this class, reloads and moves through the
    // history pass unchecked.
    if (type != platform::WebViewNavigationType::LinkClicked) return true;
    if (loadsInside(url)) return true;
    // Handing the address to the system and returning false go together: the link opens elsewhere
    // and the current page remains.
    platform::Application::openURL(url);
    return false;
}

void WebsiteView::webViewDidStartLoad(platform::WebView&) {
    platform::Application::setNetworkActivityIndicatorVisible(true);
}

void WebsiteView::webViewDidFinishLoad(platform::WebView& view) {
    platform::Application::setNetworkActivityIndicatorVisible(false);
    // The announcements page on a tablet has released both buttons, hence the null checks.
    if (backButton_) backButton_->setEnabled(view.canGoBack());
    if (nextButton_) nextButton_->setEnabled(view.canGoForward());
}

void WebsiteView::webViewDidFailLoadWithError(platform::WebView& view, const platform::Error& error) {
    platform::Application::setNetworkActivityIndicatorVisible(false);
    // Stopping a load or replacing it by a newer one is expected, and an error page here would
    // cover the page that the newer load brings. The indicator is already off by this point.
    if (error.code() == kCancelledByNewerLoad) return;
    view.loadHTMLString(errorPage(error.localizedDescription()), "");
}
