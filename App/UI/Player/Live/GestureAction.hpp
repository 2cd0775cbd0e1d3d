#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace Player {

// The target of a gesture recogniser that runs a closure with it. The owner
// keeps it (recognisers hold their targets weakly).
class GestureAction : public Foundation::NSObject {
public:
    static constexpr std::string_view selector = "handleGesture:";
    explicit GestureAction(std::function<void(UIKit::UIGestureRecognizer&)> action) : action_(std::move(action)) {}
    bool respondsTo(std::string_view name) const override { return name == selector || NSObject::respondsTo(name); }
    bool perform(std::string_view name, const std::shared_ptr<Foundation::NSObject>& argument) override {
        if (name != selector) return NSObject::perform(name, argument);
        if (auto recognizer = std::dynamic_pointer_cast<UIKit::UIGestureRecognizer>(argument); recognizer && action_)
            action_(*recognizer);
        return true;
    }

    // Adds a recogniser of type R to `view` that runs `action`; gives the action to keep.
    template <class R>
    static std::shared_ptr<GestureAction> attach(UIKit::UIView& view, std::function<void(UIKit::UIGestureRecognizer&)> action,
                                                 std::shared_ptr<R>* made = nullptr) {
        auto target = std::make_shared<GestureAction>(std::move(action));
        auto recognizer = std::make_shared<R>(target, std::string(selector));
        view.addGestureRecognizer(recognizer);
        if (made) *made = recognizer;
        return target;
    }

private:
    std::function<void(UIKit::UIGestureRecognizer&)> action_;
};

} // namespace Player
