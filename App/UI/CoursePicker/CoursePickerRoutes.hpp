#pragma once

#include "App/UI/CoursePicker/CardDetail/CardDetailVC.hpp"
#include "App/UI/CoursePicker/CoachPopup/CoachPopupVC.hpp"
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailVC.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerNavigationVC.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <any>
#include <memory>
#include <string_view>

// The course picker family's screens for the app's route tables.
namespace CoursePickerRoutes {

// "coursePicker" (no context): the navigation controller holding the list,
// without a navigation bar, over the current context.
std::shared_ptr<CoursePicker::CoursePickerNavigationVC> makeCoursePicker(std::shared_ptr<Vornic::AnyStore> store);

// "coursePickerDetail": the context is the card (CoursePickerLogic::CardType);
// not connected, with the transition library on.
std::shared_ptr<UIKit::UIViewController> makeCoursePickerDetail(std::shared_ptr<Vornic::AnyStore> store,
                                                                const std::any& context);

// "cardDetail": the context is a CoursePickerLogic::CardDetailContext; not
// connected, with the transition library on.
std::shared_ptr<UIKit::UIViewController> makeCardDetail(std::shared_ptr<Vornic::AnyStore> store, const std::any& context);

// "coachPopup" over the tab bar: the context is a CoachPopupLogic::Context;
// not connected, over the current context.
std::shared_ptr<UIKit::UIViewController> makeCoachPopup(std::shared_ptr<Vornic::AnyStore> store, const std::any& context);
// "coachPopup" over the onboarding chat: made connected, then given the
// context (a CoachPopupLogic::Context); it defines the presentation context
// and covers the full screen.
std::shared_ptr<UIKit::UIViewController> makeOnboardingCoachPopup(std::shared_ptr<Vornic::AnyStore> store,
                                                                  const std::any& context);

// Hiding "coursePicker" from the screen that presented it: the detail on top
// (or else the list) slides away, and 0.3 s later the picker is dismissed
// without animation before `completion` runs. Without a picker presented the
// completion runs at once.
void hideCoursePicker(UIKit::UIViewController& presenter, std::function<void()> completion);

// A modal presentation over `presenter` (over what it already presents) and
// the dismissal of `screen`, through the transition library: the screens on
// both sides hear of the change, so that their matched cards and buttons
// move into each other and what a detail covers is hidden while it is shown.
Sardel::NavigationInstruction presentWithTransition(
    std::function<std::shared_ptr<UIKit::UIViewController>(const std::any&)> builder,
    std::weak_ptr<UIKit::UIViewController> presenter);
Sardel::NavigationInstruction dismissWithTransition(std::weak_ptr<UIKit::UIViewController> screen);

} // namespace CoursePickerRoutes
