/*
 * Swaps a button and a spinner by fading one out as the other fades in, starting or stopping the
 * spinner on the way.
 */
#include "App/Shared/Components/LoadingSwap.hpp"

#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

namespace Components {

void showSpinnerWhileLoading(const std::shared_ptr<UIKit::UIView>& button,
                             const std::shared_ptr<AnimationPlayer::AnimationView>& spinner,
                             std::optional<bool> wasLoading, bool loading) {
    // False for a first model. When the state is repeated, playback is left alone and the alphas
    // are just set again.
    const bool changed = wasLoading && *wasLoading != loading;
    if (!wasLoading || changed) {
        if (loading) spinner->play();
        else spinner->stop();
    }
    auto apply = [button, spinner, loading] {
        button->setAlpha(loading ? 0 : 1);
        spinner->setAlpha(loading ? 1 : 0);
    };
    if (changed) UIKit::UIView::animate(0.3, apply);
    else apply();
}

} // namespace Components
