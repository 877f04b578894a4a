#include "ui/SaveFailureAlert.hpp"

#include "shell/PZLocalization.hpp"

std::shared_ptr<platform::AlertView> SaveFailureAlert::show(const std::string& what, const platform::Error& reason) {
    std::string message = PZLocalization::localizedString(what);
    if (reason) message += "\n" + reason.localizedDescription();
    auto alert = platform::AlertView::create(PZLocalization::localizedString("Not Saved"), std::move(message), nullptr,
                                             PZLocalization::localizedString("OK"));
    alert->show();
    return alert;
}
