#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace Mornel {

// An object that a control or a bar-button item sends its action to. It
// answers one message, "actionWithSender:", whose argument is the sender;
// this base class does nothing with it.
class Trampoline : public Foundation::NSObject {
public:
    static constexpr std::string_view actionSelector = "actionWithSender:";

    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

    virtual void action(const std::shared_ptr<Foundation::NSObject>& sender);
};

// A trampoline holding a closure that takes the sender, typed as the class on
// which the closure was registered.
template <class Argument>
class ActionTrampoline final : public Trampoline {
public:
    explicit ActionTrampoline(std::function<void(std::shared_ptr<Argument>)> action) : act(std::move(action)) {}

    void action(const std::shared_ptr<Foundation::NSObject>& sender) override {
        if (act) act(std::dynamic_pointer_cast<Argument>(sender));
    }

    std::function<void(std::shared_ptr<Argument>)> act;
};

namespace Detail {
// Makes `trampoline` the one target of `control` for exactly `events`,
// replacing (and releasing) the one registered before for that set.
void registerTrampoline(UIKit::UIControl& control, UIKit::UIControl::Events events,
                        const std::shared_ptr<Trampoline>& trampoline);
// Makes `trampoline` the target of the item, attached to it.
void registerTapTrampoline(UIKit::UIBarButtonItem& item, const std::shared_ptr<Trampoline>& trampoline);
} // namespace Detail

// From now on `action` runs, with the control, whenever the control sends an
// action for `events`; it replaces the closure registered before for exactly
// the same set (TargetActionable.on(_:_:)). The closure lives as long as the
// control. Main thread.
template <class Control>
void on(const std::shared_ptr<Control>& control, UIKit::UIControl::Events events,
        std::function<void(std::shared_ptr<Control>)> action) {
    static_assert(std::is_base_of_v<UIKit::UIControl, Control>, "on() takes a control");
    Detail::registerTrampoline(*control, events, std::make_shared<ActionTrampoline<Control>>(std::move(action)));
}

// From now on `action` runs, with the item, when the item is tapped; it
// replaces the item's target and action (TapActionable.onTap(_:)).
template <class Item>
void onTap(const std::shared_ptr<Item>& item, std::function<void(std::shared_ptr<Item>)> action) {
    static_assert(std::is_base_of_v<UIKit::UIBarButtonItem, Item>, "onTap() takes a bar-button item");
    Detail::registerTapTrampoline(*item, std::make_shared<ActionTrampoline<Item>>(std::move(action)));
}

} // namespace Mornel
