#pragma once

#include <functional>
#include <memory>

namespace ClassSettings {

// How long a sheet or popup takes to animate out before it goes.
inline constexpr double shortHideDelay = 0.3;

// The hide step of the sheets and popups: `hideContent` (which turns off the
// screen's shouldUIBeVisible) runs at once, `then` 0.3 s later on the main
// queue.
void hideAfterShortDelay(const std::function<void()>& hideContent, std::function<void()> then);

} // namespace ClassSettings
