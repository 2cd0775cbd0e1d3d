#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The onboarding's routes, for the app's route tables: the welcome screen as
// the root "onboarding", the coach picker "onboardingPickCoach", the chat
// "onboardingChat" (its context is the step to show) and the biography page
// "meetOndessa".
namespace Onboarding {

// The welcome screen, not yet connected, for the root installer.
std::shared_ptr<UIKit::UIViewController> makeOnboardingRoot(const std::shared_ptr<Vornic::AnyStore>& store);

// Show "onboardingPickCoach": the coach picker replaces the window's root
// through the transition library (the action button carries over).
Sardel::NavigationInstruction showOnboardingPickCoachInstruction(const std::shared_ptr<Vornic::AnyStore>& store);
// Show "onboardingChat": a new chat screen at the step of the context becomes
// the window's root through the transition library; the chat on screen, if
// any, stops hearing the store first. A context that is not a step stops the
// program.
Sardel::NavigationInstruction showOnboardingChatInstruction(const std::shared_ptr<Vornic::AnyStore>& store);
// Show "meetOndessa" presents the biography over the full screen; hide
// dismisses it.
Sardel::NavigationInstruction showMeetOndessaInstruction(const std::shared_ptr<Vornic::AnyStore>& store);

} // namespace Onboarding
