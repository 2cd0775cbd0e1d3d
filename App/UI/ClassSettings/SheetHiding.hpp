#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/UIViewController.hpp"

#include <functional>
#include <memory>

namespace ClassSettings {

// How long a sheet or popup takes to animate out before it goes.
inline constexpr double shortHideDelay = 0.3;

// The hide step of the sheets and popups: `hideContent` (which turns off the
// screen's shouldUIBeVisible) runs at once, `then` 0.3 s later on the main
// queue.
void hideAfterShortDelay(const std::function<void()>& hideContent, std::function<void()> then);

// The hide instruction of a sheet or popup: the hide step, then the
// controller (with whatever it presents) is dismissed without animation and
// the navigation completes. Nothing but the completion once it is gone.
template <class VC>
Sardel::NavigationInstruction hideAfterShortDelayInstruction(std::weak_ptr<VC> weak) {
    return Sardel::NavigationInstruction::custom(
        [weak](const std::string&, const std::string&, bool, const std::any&, Sardel::Completion completion) {
            auto self = weak.lock();
            if (!self) {
                if (completion) completion();
                return;
            }
            hideAfterShortDelay([self] { self->updateLocalState([](auto& state) { state.shouldUIBeVisible = false; }); },
                                [weak, completion] {
                                    auto controller = weak.lock();
                                    if (!controller) {
                                        if (completion) completion();
                                        return;
                                    }
                                    // From its presenter, so that it goes with whatever it presents.
                                    if (auto presenter = controller->presentingViewController())
                                        presenter->dismiss(false, completion);
                                    else controller->dismiss(false, completion);
                                });
        });
}

} // namespace ClassSettings
