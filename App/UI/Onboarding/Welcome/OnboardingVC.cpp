/*
 * Runs the welcome screen's controller: it turns app state into the view's model, sends the
 * accepted terms version to the store, and keeps the background video playing when the app returns
 * to the foreground. The foreground notification is observed from the loading of the view until it
 * disappears, which is also when the player is released.
 */
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <algorithm>

namespace Onboarding {

// The plain object serves only as the identity under which the observer is added and removed.
OnboardingVC::OnboardingVC(std::shared_ptr<Vornic::AnyStore> store, bool connected)
    : ViewController(std::move(store), connected), foregroundObserver_(std::make_shared<Foundation::NSObject>()) {}

// Covers a controller destroyed without having disappeared.
OnboardingVC::~OnboardingVC() { Foundation::NotificationCenter::defaultCenter().removeObserver(foregroundObserver_.get()); }

// No state gives no model. A state without terms still gives one, with an empty version, and the
// view then ignores taps on its button.
std::optional<OnboardingVM> OnboardingVC::makeViewModel(const AppState* state) {
    if (!state) return std::nullopt;
    return OnboardingVM(*state);
}

Sardel::RouteTable OnboardingVC::routeTable() {
    return RouteTableHook::tableFor(Screen::onboarding, *this, anyStore());
}

void OnboardingVC::viewDidLoad() {
    ViewController::viewDidLoad();
    // The notification center outlives the screen, so its closure must not keep the controller
    // alive.
    std::weak_ptr<OnboardingVC> weak = std::static_pointer_cast<OnboardingVC>(shared_from_this());
    Foundation::NotificationCenter::defaultCenter().addObserver(
        foregroundObserver_,
        [weak](const Foundation::Notification&) {
            if (auto self = weak.lock()) self->handleForeground();
        },
        std::string(UIKit::UIApplication::willEnterForegroundNotification), nullptr);
}

void OnboardingVC::setupInteraction() {
    std::weak_ptr<OnboardingVC> weak = std::static_pointer_cast<OnboardingVC>(shared_from_this());
    modellableView()->userDidTapActionButton = [weak](const std::string& version) {
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(std::make_shared<const OnboardingLogic::AcceptTosAndGoToOnboardingPickCoach>(version));
    };
}

// A rate of 0 means the player is paused, as after time in the background; a playing one is left
// alone.
void OnboardingVC::handleForeground() {
    if (!isViewLoaded()) return;
    const auto& player = modellableView()->player();
    if (player && player->rate() == 0) player->play();
}

void OnboardingVC::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Stops the notifications before the player goes, so that no return to the foreground reaches
    // a released player.
    Foundation::NotificationCenter::defaultCenter().removeObserver(foregroundObserver_.get());
    if (isViewLoaded()) modellableView()->releasePlayer();
}

} // namespace Onboarding
