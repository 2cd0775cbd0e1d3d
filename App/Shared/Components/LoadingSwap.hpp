#pragma once

#include <memory>
#include <optional>

namespace UIKit {
class UIView;
}
namespace AnimationPlayer {
class AnimationView;
}

namespace Components {

// A button that gives its place to a spinner while its screen loads. The
// spinner plays while `loading` and stops otherwise; a change of `loading`
// from the previous model (`wasLoading`) cross-fades the two over 0.3 s, and a
// first model (no `wasLoading`) shows its state at once.
void showSpinnerWhileLoading(const std::shared_ptr<UIKit::UIView>& button,
                             const std::shared_ptr<AnimationPlayer::AnimationView>& spinner,
                             std::optional<bool> wasLoading, bool loading);

} // namespace Components
