#pragma once
// Numbered alerts: the failures the user must act on, shown as a modal alert
// with a fixed title, message and one "OK" button, on the main thread whatever
// thread asked, and copied into the network log when a logger is set.

#include <atomic>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/Value.hpp"

class PZFileLogger;

class PZAlert : public platform::AlertViewDelegate {
public:
    static PZAlert& sharedAlert();

    // The same as showAlertWithParameters(n) with no error number.
    void showAlert(int n);
    // Alerts 3, 5 and 6 carry an error number; other numbers ignore it. Returns at once.
    void showAlertWithParameters(int n, int errorNumber = 0);
    // The main-thread half: a[0] is n, a[1] the error number (for 3, 5 and 6).
    void showAlertWithParametersOnMainThread(const platform::Array& a);

    PZFileLogger* logger() const { return logger_.load(); }
    void setLogger(PZFileLogger* logger) { logger_.store(logger); }

    struct Texts {
        std::string title;
        std::string message;
    };
    // The translated title and message of alert n.
    static Texts textsForAlert(int n, int errorNumber);

private:
    PZAlert() = default;
    std::atomic<PZFileLogger*> logger_{nullptr};
};
