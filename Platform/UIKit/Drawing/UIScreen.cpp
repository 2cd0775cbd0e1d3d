/*
 * Keeps one screen's scales and bounds behind a mutex, each read or written under its own lock, so
 * two values read one after the other may straddle a change.
 */
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <mutex>

namespace UIKit {

struct UIScreen::State {
    mutable std::mutex mutex;
    CGFloat scale = 3;
    CGFloat nativeScale = 3;
    CGRect bounds{0, 0, 390, 844};
};

UIScreen::UIScreen() : state_(std::make_unique<State>()) {}
UIScreen::~UIScreen() = default;

UIScreen& UIScreen::main() {
    // Built on the first call, which the language runs once even when threads race; later calls
    // return the same object.
    static UIScreen screen;
    return screen;
}

CGFloat UIScreen::scale() const {
    std::lock_guard lock(state_->mutex);
    return state_->scale;
}

CGFloat UIScreen::nativeScale() const {
    std::lock_guard lock(state_->mutex);
    return state_->nativeScale;
}

CGRect UIScreen::bounds() const {
    std::lock_guard lock(state_->mutex);
    return state_->bounds;
}

void UIScreen::setScale(CGFloat scale) {
    std::lock_guard lock(state_->mutex);
    state_->scale = scale;
}

void UIScreen::setNativeScale(CGFloat nativeScale) {
    std::lock_guard lock(state_->mutex);
    state_->nativeScale = nativeScale;
}

void UIScreen::setBounds(CGRect bounds) {
    std::lock_guard lock(state_->mutex);
    state_->bounds = bounds;
}

} // namespace UIKit
