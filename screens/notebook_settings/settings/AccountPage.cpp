#include "screens/notebook_settings/settings/AccountPage.hpp"

#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/ApplicationDelegate.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TextInput.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Thread.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/PrefsAutosave.hpp"
#include "store/AccountLink.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "ui/PZStyle.hpp"

namespace {
constexpr double kMargin = 20;
constexpr double kTop = 10;
constexpr double kWidth = 280;
constexpr double kInfoHeight = 55;
constexpr double kLabelHeight = 21;
constexpr double kFieldHeight = 31;
constexpr double kButtonHeight = 30;
constexpr double kGap = 6;

constexpr const char* kRequestThread = "com.plinkora.account";

// The service request of a login or an account creation while it waits.
// Its phases: running on its worker, then answered (its result handed to
// the main thread, not yet taken there), then none again. An application
// going away while it runs or waits to be taken abandons it; so does one
// going away once it was taken and said Success, while that alert has not
// been drawn (the screen still said what it waited for).
struct WaitingRequest {
    enum class Phase { None, Running, Answered };
    std::mutex lock;
    Phase phase = Phase::None;
    std::uint64_t number = 0;                // of the request the phase is of
    bool abandoned = false;                  // the application went away while it ran
    std::function<void()> undo;              // what abandoning it takes back
    std::shared_ptr<platform::AlertView> alert;   // main thread: the alert that holds the screen
    bool taking = false;                     // main thread: its answer is being taken
    std::shared_ptr<platform::AlertView> success;   // main thread: the Success it showed, `undo` kept for it
};

WaitingRequest& waitingRequest() {
    static auto* shared = new WaitingRequest;
    return *shared;
}

// The owner of the termination observer.
const int kLeaveObserver = 0;

// Main thread, as the application terminates (after its clean-up): a
// request still running is stopped now (the clean-up's cancel may have come
// before the request took the client) and takes back what it stored when it
// ends, on its worker, which the end of the process waits for; an answer
// not yet taken is taken back here.
void abandonWaitingRequest() {
    WaitingRequest& w = waitingRequest();
    std::function<void()> undo;
    bool running = false;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        if (w.phase == WaitingRequest::Phase::Running) {
            w.abandoned = running = true;
        } else if (w.phase == WaitingRequest::Phase::Answered) {
            w.phase = WaitingRequest::Phase::None;
            undo = std::exchange(w.undo, nullptr);
        } else if (const auto success = std::exchange(w.success, nullptr);
                   success && success->isVisible() && !success->wasDrawn()) {
            undo = std::exchange(w.undo, nullptr);
        }
    }
    if (running) Network::sharedNetwork().cancelSync();
    if (undo) undo();
}

}  // namespace

AccountPage::AccountPage(const std::string& nibName, double phoneContentHeight)
    : PZNavigationBarTitleCustomViewController(nibName), phoneContentHeight_(phoneContentHeight) {}

AccountPage::~AccountPage() {
    platform::AlertView::forgetDelegate(this);
    for (const auto& field : fields_) field->setDelegate(nullptr);
}

// The form in a scroll view: the info text, then the rows the screen adds.
void AccountPage::loadView() {
    auto root = SettingsPage::makeRootView();
    scrollView_ = std::make_shared<platform::ScrollView>(root->bounds());
    scrollView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(scrollView_);
    infoLabel_ = std::make_shared<platform::Label>(platform::Rect(kMargin, kTop, kWidth, kInfoHeight));
    infoLabel_->setNumberOfLines(0);
    scrollView_->addSubview(infoLabel_);
    nextY_ = kTop + kInfoHeight + kGap;
    setView(root);
}

std::shared_ptr<platform::TextField> AccountPage::addField(std::shared_ptr<platform::Label>& label,
                                                           const std::string& labelText, bool secure) {
    label = std::make_shared<platform::Label>(platform::Rect(kMargin, nextY_, kWidth, kLabelHeight));
    label->setText(PZLocalization::localizedString(labelText));
    scrollView_->addSubview(label);
    auto field = std::make_shared<platform::TextField>(platform::Rect(kMargin, nextY_ + kLabelHeight, kWidth, kFieldHeight));
    field->setBorderStyle(platform::TextBorderStyle::RoundedRect);
    field->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    field->setReturnKeyType(platform::ReturnKeyType::Done);
    field->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    field->setSecureTextEntry(secure);
    if (secure) field->setClearsOnBeginEditing(true);
    else field->setKeyboardType(platform::KeyboardType::EmailAddress);
    field->setPlaceholder(PZLocalization::localizedString(labelText));
    field->setDelegate(this);
    scrollView_->addSubview(field);
    fields_.push_back(field);
    nextY_ += kLabelHeight + kFieldHeight + kGap;
    return field;
}

std::shared_ptr<platform::Button> AccountPage::addButton(const std::string& title, void (AccountPage::*action)()) {
    auto button = std::make_shared<platform::Button>(platform::Rect(kMargin, nextY_, kWidth, kButtonHeight),
                                                     platform::ButtonType::RoundedRect);
    button->setTitle(PZLocalization::localizedString(title), platform::ControlStateNormal);
    button->addTarget(this, [this, action](platform::Control&) { (this->*action)(); }, platform::ControlEventTouchUpInside);
    scrollView_->addSubview(button);
    nextY_ += kButtonHeight + kGap;
    return button;
}

void AccountPage::layoutView() {
    if (PZStyle::isTablet() || !scrollView_) return;
    scrollView_->setFrame(platform::Rect(0, 0, view()->frame().size.width, view()->frame().size.height));
    scrollView_->setContentSize(platform::Size{view()->frame().size.width, phoneContentHeight_});
}

bool AccountPage::textFieldShouldReturn(platform::TextField& field) {
    field.resignFirstResponder();
    return true;
}

bool AccountPage::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return SettingsPage::allowsOrientation(o);
}

void AccountPage::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    layoutView();
}

void AccountPage::resignFields() {
    for (const auto& field : fields_) field->resignFirstResponder();
}

void AccountPage::showFailure(const std::string& title, const std::string& message, const platform::Error& reason) {
    std::string text = PZLocalization::localizedString(message);
    if (reason) text += "\n" + reason.localizedDescription();
    platform::AlertView::create(PZLocalization::localizedString(title), text, nullptr,
                                PZLocalization::localizedString("OK"))
        ->show();
}

bool AccountPage::serviceUnavailable() {
    Network& network = Network::sharedNetwork();
    if (network.usingNetwork()) {
        showSyncUnderWay();
        return true;
    }
    if (network.isInternetAvailable()) return false;
    showFailure("Network Unavailable", "You are not currently connected to the internet.");
    return true;
}

void AccountPage::showSyncUnderWay() {
    showFailure("Network Unavailable", "Your account is doing a synchronization right now. Please wait for it to finish.");
}

void AccountPage::showServiceFailure(const std::string& title, const std::string& message) {
    showFailure(title, Network::sharedNetwork().unansweredRequestText().value_or(message));
}

void AccountPage::showSuccess(const std::string& message) {
    alertView_ = platform::AlertView::create(PZLocalization::localizedString("Success"),
                                             PZLocalization::localizedString(message), this,
                                             PZLocalization::localizedString("OK"));
    alertView_->show();
    // Said as a request's answer: the request counts as done once this is drawn.
    WaitingRequest& w = waitingRequest();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.taking) w.success = alertView_;
}

void AccountPage::leave() { SettingsPage::leave(*this); }

bool AccountPage::requestWaiting() {
    WaitingRequest& w = waitingRequest();
    std::lock_guard<std::mutex> guard(w.lock);
    // (Its alert taken away with every other, as a new process starts, it waits for nothing.)
    return w.phase != WaitingRequest::Phase::None && w.alert && w.alert->isVisible();
}

void AccountPage::requestInBackground(const std::string& waiting, std::function<bool()> request,
                                      std::function<void(bool)> answered, std::function<void()> abandoned) {
    if (requestWaiting()) return;   // (its alert refuses a second one)
    WaitingRequest& w = waitingRequest();
    std::uint64_t number = 0;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.phase = WaitingRequest::Phase::Running;
        number = ++w.number;
        w.abandoned = false;
        w.undo = std::move(abandoned);
        w.success = nullptr;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(&kLeaveObserver);
    center.addObserver(platform::kApplicationWillTerminateNotification, nullptr,
                       [](const platform::Notification&) { abandonWaitingRequest(); }, &kLeaveObserver);
    w.alert = platform::AlertView::create(PZLocalization::localizedString(waiting), "", nullptr, "");
    w.alert->show();
    // Taken on the main thread once answered, unless abandoned by then.
    auto take = [answered = std::move(answered), number](bool result) {
        WaitingRequest& w = waitingRequest();
        std::function<void()> undo;
        {
            std::lock_guard<std::mutex> guard(w.lock);
            if (w.number != number || w.phase != WaitingRequest::Phase::Answered) return;
            w.phase = WaitingRequest::Phase::None;
            undo = std::exchange(w.undo, nullptr);
            w.taking = true;
        }
        if (auto shown = std::exchange(w.alert, nullptr)) shown->dismissWithClickedButtonIndex(0, false);
        answered(result);
        // A Success shown keeps what undoes the request until it is drawn.
        std::lock_guard<std::mutex> guard(w.lock);
        w.taking = false;
        if (w.success) w.undo = std::move(undo);
    };
    platform::WorkerThread::start(kRequestThread, [request = std::move(request), take = std::move(take),
                                                   number]() mutable {
        const bool result = request();
        WaitingRequest& w = waitingRequest();
        std::function<void()> undo;
        {
            // Under the lock: the termination sees it running (and abandons
            // it here) or answered (and abandons it there), never neither.
            // Either way `take` goes to the main thread, run or not: the
            // screen it holds is let go there.
            std::lock_guard<std::mutex> guard(w.lock);
            const bool current = w.number == number;
            if (current && w.abandoned) {
                w.phase = WaitingRequest::Phase::None;
                w.abandoned = false;
                undo = std::exchange(w.undo, nullptr);
            } else if (current) {
                w.phase = WaitingRequest::Phase::Answered;
            }
            platform::RunLoop::main().post([take = std::move(take), result] { take(result); });
        }
        if (undo) undo();
    });
}

bool AccountPage::storeLoginSecrets(const std::string& password, platform::Error& reason) {
    // The key first: when it cannot go, the password kept before is still
    // the one stored and putting the login back puts back all of it.
    return PZPrefs::apiKeyRemove(&reason) && PZPrefs::setLoginPassword(password, &reason);
}

long AccountPage::length(const std::string& text) { return platform::TextInput::utf16Length(text); }

void AccountPage::zeroSyncStamps() { PZPrefs::zeroSyncStamps(); }

bool AccountPage::unlinkRecords(platform::Error& reason) {
    return AccountLink::relink(AccountLink::none(), true, reason);
}

AccountLink AccountPage::recordsAccount() {
    return AccountLink::current(DBDatabase::sharedDB());
}

bool AccountPage::inOneStep(const std::function<bool()>& work, platform::Error& reason) {
    DBDatabase::FailureWatch failure;
    DBTransaction transaction(DBDatabase::sharedDB(), DBTransaction::Begin::Immediate);
    if (transaction.isOpen() && work() && transaction.commit()) return true;
    reason = failure.error() ? failure.error() : transaction.error();
    return false;   // rolled back as the transaction ends
}

namespace {
// The settings an account step may change, each put back as it was.
constexpr const char* kAccountSettings[] = {
    "LoginEmail",      "LoginUserid",     "APIKeyExpires",    "LastSync",      "LastSyncTime",   "SyncPref",
    "SyncEditPref",    "SyncTimezone",    "usingAlarms",      "manualSorting", "usingSubtasks",  "lastfolderedit",
    "lastcontextedit", "lastgoaledit",    "lastlocationedit", "lastaddedit",   "lastnotebook",   "lastdelete",
};
}  // namespace

AccountPage::StoredLogin::StoredLogin() : password_(PZPrefs::loginPassword()), key_(PZPrefs::apiKey()) {
    auto& defaults = platform::UserDefaults::standard();
    for (const char* key : kAccountSettings)
        settings_.emplace_back(key, defaults.hasStoredValue(key) ? defaults.objectForKey(key) : platform::Value());
}

void AccountPage::StoredLogin::restore() const {
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& [key, value] : settings_) {
        if (value.isNull()) {
            if (defaults.hasStoredValue(key)) defaults.removeObject(key);
        } else if (!defaults.hasStoredValue(key) || defaults.objectForKey(key) != value) {
            defaults.setObject(key, value);
        }
    }
    // A secret that cannot be written back was not changed either (the
    // secret store keeps what it held), except a key taken away: the next
    // sync then asks for a new one.
    // (One the step left as it was is not written again.)
    const auto putSecret = [](const std::optional<std::string>& value, const std::optional<std::string>& now,
                              bool (*set)(const std::string&, platform::Error*), bool (*remove)(platform::Error*)) {
        if (value == now) return;
        if (value) set(*value, nullptr);
        else remove(nullptr);
    };
    putSecret(password_, PZPrefs::loginPassword(), &PZPrefs::setLoginPassword, &PZPrefs::loginPasswordRemove);
    putSecret(key_, PZPrefs::apiKey(), &PZPrefs::setAPIKey, &PZPrefs::apiKeyRemove);
}

void AccountPage::StoredLogin::restoreAndSave() const {
    restore();
    platform::Error ignored;
    PrefsAutosave::saveNow(ignored);
}
