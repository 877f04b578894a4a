/*
 * Turns an alert number into localized texts and shows them on the main thread.
 * showAlertWithParameters() packs the number, and for some alerts an error number, into an array
 * and passes it to showAlertWithParametersOnMainThread(), directly or through the main run loop.
 * That method looks the texts up, logs them and queues the alert.
 */
#include "shell/PZAlert.hpp"

#include "platform/RunLoop.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"

namespace {
// Must match the cases of textsForAlert() that call withNumber(); one left out here would show
// error 0.
bool carriesErrorNumber(int n) { return n == 3 || n == 5 || n == 6; }

std::string withNumber(const std::string& format, long number) {
    std::string out = format;
    const std::string placeholder = "%1$d";
    std::string value = std::to_string(number);
    // The search goes on behind the inserted digits, and other percent signs in a translation stay
    // as they are. "Error %1$d" with 42 gives "Error 42".
    for (std::size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + value.size()))
        out.replace(at, placeholder.size(), value);
    return out;
}
}  // namespace

PZAlert& PZAlert::sharedAlert() {
    static PZAlert* alert = new PZAlert();
    return *alert;
}

PZAlert::Texts PZAlert::textsForAlert(int n, int errorNumber) {
    auto tr = [](const char* key) { return PZLocalization::localizedString(key); };
    switch (n) {
        case 1:
            return {tr("Synchronization"),
                    tr("You have not setup synchronization yet.  Please go into the Synchronization Settings section "
                       "and enter your Plinkora account information.")};
        case 2:
            return {tr("Sync Failed"),
                    tr("Your Plinkora account email or password was blank.  Please go into Settings and update it.")};
        // The translation is looked up with the placeholder still in the key; the number is filled
        // in afterwards.
        case 3:
            return {tr("Sync Failed"),
                    withNumber(tr("Unable to sign in to Plinkora. Please go into your Synchronization Settings and "
                                  "check your email login and password. Error %1$d"),
                               errorNumber)};
        case 4:
            return {"", tr("This app has been blocked from syncing at Plinkora.")};
        case 5:
            return {tr("Network Unavailable"), withNumber(tr("Unable to connect to Plinkora. Error #%1$d"), errorNumber)};
        case 6:
            return {tr("Network Error"),
                    withNumber(tr("An error occured when communicating with Plinkora. Error %1$d"), errorNumber)};
        default:
            return {"", ""};
    }
}

void PZAlert::showAlert(int n) { showAlertWithParameters(n); }

void PZAlert::showAlertWithParameters(int n, int errorNumber) {
    platform::Array a{platform::Value(n)};
    if (carriesErrorNumber(n)) a.emplace_back(errorNumber);
    if (platform::RunLoop::isMainThread()) {
        showAlertWithParametersOnMainThread(a);
        return;
    }
    // Captures a copy of the array, since the caller goes on without waiting.
    platform::RunLoop::main().performOnMain([this, a] { showAlertWithParametersOnMainThread(a); }, false);
}

void PZAlert::showAlertWithParametersOnMainThread(const platform::Array& a) {
    if (a.empty()) return;
    int n = a[0].intValue();
    Texts texts = textsForAlert(n, a.size() > 1 ? a[1].intValue() : 0);
    std::string ok = PZLocalization::localizedString("OK");
    // Alert 4 and unknown numbers have an empty title, so they are not logged.
    if (PZFileLogger* log = logger(); log && !texts.title.empty()) log->LogToFile(texts.title + "\n" + texts.message);
    auto alert = platform::AlertView::create(texts.title, texts.message, this, ok);
    // Shown after the current event.
    platform::RunLoop::main().post([alert] { alert->show(); });
}
