#pragma once

#include "Platform/Foundation/System/NSObject.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A target for actions sent by name: records each message and runs a closure.
struct ActionTarget : Foundation::NSObject {
    std::vector<std::string> received;
    std::function<void(const std::shared_ptr<Foundation::NSObject>&)> onAction;

    bool respondsTo(std::string_view) const override { return true; }
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override {
        received.emplace_back(selector);
        if (onAction) onAction(argument);
        return true;
    }
};
