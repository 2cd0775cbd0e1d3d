/*
 * Lets a recognizer that speaks in targets and selectors call a closure, and answers its delegate
 * question with a fixed value.
 */
#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <functional>
#include <memory>
#include <string>

// The target of a gesture recogniser that answers one message with a closure.
class GestureTarget : public Foundation::NSObject, public UIKit::UIGestureRecognizerDelegate {
public:
    // By default the gesture does not ask to run alongside others.
    GestureTarget(std::string selector, std::function<void(UIKit::UIGestureRecognizer&)> action,
                  bool simultaneous = false)
        : selector_(std::move(selector)), action_(std::move(action)), simultaneous_(simultaneous) {}

    bool respondsTo(std::string_view selector) const override { return selector == selector_; }
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override {
        if (selector != selector_) return false;
        // An argument of another type is dropped without calling the closure, yet the message
        // still counts as answered.
        if (auto recognizer = std::dynamic_pointer_cast<UIKit::UIGestureRecognizer>(argument)) action_(*recognizer);
        return true;
    }
    // The same answer for every pair of recognizers, fixed at construction.
    bool shouldRecognizeSimultaneously(UIKit::UIGestureRecognizer&, UIKit::UIGestureRecognizer&) override {
        return simultaneous_;
    }

private:
    std::string selector_;
    std::function<void(UIKit::UIGestureRecognizer&)> action_;
    bool simultaneous_;
};
