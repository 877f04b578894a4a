#include "snippets/SNPDelegateController.hpp"

// No snippet settings are kept yet, so there is nothing to read again and
// every change passes through unchanged.
void SNPDelegateController::willEnterForeground() {}

bool SNPDelegateController::textViewShouldBeginEditing(platform::TextView& view) {
    return !nextDelegate_ || nextDelegate_->textViewShouldBeginEditing(view);
}

void SNPDelegateController::textViewDidBeginEditing(platform::TextView& view) {
    if (nextDelegate_) nextDelegate_->textViewDidBeginEditing(view);
}

bool SNPDelegateController::textViewShouldEndEditing(platform::TextView& view) {
    return !nextDelegate_ || nextDelegate_->textViewShouldEndEditing(view);
}

void SNPDelegateController::textViewDidEndEditing(platform::TextView& view) {
    if (nextDelegate_) nextDelegate_->textViewDidEndEditing(view);
}

bool SNPDelegateController::textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                            const std::string& replacement) {
    return !nextDelegate_ || nextDelegate_->textViewShouldChangeTextInRange(view, range, replacement);
}

void SNPDelegateController::textViewDidChange(platform::TextView& view) {
    if (nextDelegate_) nextDelegate_->textViewDidChange(view);
}

void SNPDelegateController::textViewDidChangeSelection(platform::TextView& view) {
    if (nextDelegate_) nextDelegate_->textViewDidChangeSelection(view);
}

void SNPDelegateController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    if (nextDelegate_) nextDelegate_->scrollViewDidScroll(scrollView);
}

void SNPDelegateController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
    if (nextDelegate_) nextDelegate_->scrollViewWillBeginDragging(scrollView);
}

void SNPDelegateController::scrollViewDidEndDragging(platform::ScrollView& scrollView, bool willDecelerate) {
    if (nextDelegate_) nextDelegate_->scrollViewDidEndDragging(scrollView, willDecelerate);
}

void SNPDelegateController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    if (nextDelegate_) nextDelegate_->scrollViewDidEndDecelerating(scrollView);
}

void SNPDelegateController::scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView) {
    if (nextDelegate_) nextDelegate_->scrollViewDidEndScrollingAnimation(scrollView);
}

bool SNPDelegateController::scrollViewShouldScrollToTop(platform::ScrollView& scrollView) {
    return !nextDelegate_ || nextDelegate_->scrollViewShouldScrollToTop(scrollView);
}

void SNPDelegateController::scrollViewDidScrollToTop(platform::ScrollView& scrollView) {
    if (nextDelegate_) nextDelegate_->scrollViewDidScrollToTop(scrollView);
}
