#pragma once

#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/ClassSettingsConfirmationView.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/CourseSettingsConfirmationView.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <memory>
#include <string>

namespace ClassSettings {

// The coach's confirmation of a class change: an answer turns the card into
// the loader and applies the change; going back (button or a tap beside the
// card) closes the confirmation. Hiding its route fades it out, and 0.3 s
// later dismisses it.
class ClassSettingsConfirmationVC
    : public Components::ViewControllerWithHideableLocalState<AppState, ClassSettingsConfirmationView,
                                                              ClassSettingsConfirmationLS>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = "classSettingsConfirmation";
    ClassSettingsConfirmationVC(std::shared_ptr<Vornic::AnyStore> store, ClassSettingsConfirmationLS localState,
                                bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void viewDidLoad() override;
    void setupInteraction() override;
};

// The same for a course change.
class CourseSettingsConfirmationVC
    : public Components::ViewControllerWithHideableLocalState<AppState, CourseSettingsConfirmationView,
                                                              CourseSettingsConfirmationLS>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = "courseSettingsConfirmation";
    CourseSettingsConfirmationVC(std::shared_ptr<Vornic::AnyStore> store, CourseSettingsConfirmationLS localState,
                                 bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void viewDidLoad() override;
    void setupInteraction() override;
};

} // namespace ClassSettings
