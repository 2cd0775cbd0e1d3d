#pragma once

#include "Platform/Foundation/System/NSObject.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace Components {

// The target of a tap recogniser on a sheet's background ("didTapBackground:"):
// every tap calls its closure.
class BackgroundDismisserDelegate : public Foundation::NSObject {
public:
    explicit BackgroundDismisserDelegate(std::function<void()> onTap) : onTap_(std::move(onTap)) {}

    static constexpr std::string_view tapAction = "didTapBackground:";

    void didTapBackground() const {
        if (onTap_) onTap_();
    }

    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

private:
    std::function<void()> onTap_;
};

} // namespace Components
