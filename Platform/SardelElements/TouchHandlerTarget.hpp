/*
 * Turns a control's action message into a call of the button's handler, which it reads through a
 * pointer at each action, so a handler replaced later is the one that runs.
 */
#pragma once

#include "Platform/Foundation/System/NSObject.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace SardelElements {

// Receives a control's touch-up-inside action for a button's own handler.
class TouchHandlerTarget : public Foundation::NSObject {
public:
    static constexpr std::string_view selector = "touchUpInside";
    explicit TouchHandlerTarget(std::function<void()>* handler) : handler_(handler) {}
    bool respondsTo(std::string_view name) const override { return name == selector; }
    bool perform(std::string_view name, const std::shared_ptr<Foundation::NSObject>&) override {
        if (name != selector) return false;
        // An empty handler is skipped, and the action still counts as performed.
        if (*handler_) (*handler_)();
        return true;
    }

private:
    // Not owned; it must outlive the calls to perform.
    std::function<void()>* handler_;
};

} // namespace SardelElements
