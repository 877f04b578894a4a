#pragma once
// A title row with a subtitle under it that comes and goes animated: with a
// subtitle the title moves up to make room, without one the title sits in
// the middle of the cell. Made from its interface file "ManualLocationCell".
// Main thread only.

#include <memory>
#include <string>

#include "platform/Label.hpp"
#include "platform/TableViewCell.hpp"

class ManualLocationCell : public platform::TableViewCell {
public:
    static constexpr const char* kInterfaceFile = "ManualLocationCell";
    // The title's top while a subtitle shows.
    static constexpr double kTitleTopWithSubtitle = 5;
    static constexpr double kAnimationDuration = 0.3;

    explicit ManualLocationCell(std::string reuseIdentifier = "ManualLocationCell");
    // Registers the interface file (harmless to repeat).
    static void registerInterfaceFile();
    // A new cell from the interface file.
    static std::shared_ptr<ManualLocationCell> manualLocationCell();

    // Keeps the text; a non-empty one shows under the title, an empty one
    // hides the subtitle (the label takes the text once the animation stops).
    void setSubtitle(const std::string& text);
    // The subtitle label's text.
    std::string subtitle() const { return subtitleLabel_->text(); }
    const std::string& subtitleString() const { return subtitleString_; }
    // The subtitle label's enabled state.
    bool enabled() const { return subtitleLabel_->isEnabled(); }
    void setEnabled(bool enabled) { subtitleLabel_->setEnabled(enabled); }

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& subtitleLabel() const { return subtitleLabel_; }

private:
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> subtitleLabel_;
    std::string subtitleString_;
};
