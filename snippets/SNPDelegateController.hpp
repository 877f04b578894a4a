#pragma once
// The delegate placed between a text view and its real delegate (the next
// delegate, not owned), where typed snippet abbreviations are watched for.
// The owner keeps the proxy, makes it the text view's delegate and sets its
// next delegate. Every text-view and scroll delegate operation the proxy
// does not consume goes on to the next delegate; without one it answers as
// a delegate without the operation does (YES to questions). Main thread only.

#include <string>

#include "platform/TextView.hpp"

class SNPDelegateController : public platform::TextViewDelegate {
public:
    SNPDelegateController() = default;

    platform::TextViewDelegate* nextDelegate() const { return nextDelegate_; }
    void setNextDelegate(platform::TextViewDelegate* delegate) { nextDelegate_ = delegate; }

    // The application returns to the foreground: snippet settings published
    // since they were last read are read again.
    void willEnterForeground();

    bool textViewShouldBeginEditing(platform::TextView& view) override;
    void textViewDidBeginEditing(platform::TextView& view) override;
    bool textViewShouldEndEditing(platform::TextView& view) override;
    void textViewDidEndEditing(platform::TextView& view) override;
    bool textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                         const std::string& replacement) override;
    void textViewDidChange(platform::TextView& view) override;
    void textViewDidChangeSelection(platform::TextView& view) override;

    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) override;
    bool scrollViewShouldScrollToTop(platform::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(platform::ScrollView& scrollView) override;

private:
    platform::TextViewDelegate* nextDelegate_ = nullptr;
};
