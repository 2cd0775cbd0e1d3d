#pragma once

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/ClassSettingsConfirmationView.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/CourseSettingsConfirmationView.hpp"
#include "App/UI/ClassSettings/SheetHiding.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <memory>
#include <string>

namespace ClassSettings {

// What the two confirmations share: an answer turns the card into the loader
// and applies the change; going back (button or a tap beside the card)
// closes the confirmation; hiding the route fades it out and dismisses it
// 0.3 s later. `Screen` names its route, its settings type and how its local
// state shows and ends the loader.
template <class Screen, class View, class LS>
class SettingsConfirmationController : public Components::ViewControllerWithHideableLocalState<AppState, View, LS>,
                                       public Sardel::RoutableWithConfiguration {
    using Base = Components::ViewControllerWithHideableLocalState<AppState, View, LS>;

public:
    SettingsConfirmationController(std::shared_ptr<Vornic::AnyStore> store, LS localState, bool connected)
        : Base(std::move(store), std::move(localState), connected) {
        this->modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
    }

    std::string routeId() const override { return Screen::routeIdentifier; }
    Sardel::RouteTable routeTable() override {
        return RouteTableHook::tableFor(*screenFromString(Screen::routeIdentifier), *this, this->anyStore());
    }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    // The first model (hidden) is drawn at once, connected or not, so that
    // the card pops in when the screen has appeared.
    void viewDidLoad() override {
        Base::viewDidLoad();
        if (!this->connected()) this->rebuild();
    }

    void setupInteraction() override {
        auto weak = weakScreen();
        auto view = this->modellableView();
        view->didChooseOption = [weak](CourseSettingsLogic::ConfirmationAnswer answer) {
            if (auto self = weak.lock()) self->choose(answer);
        };
        view->didActToDismiss = [weak] {
            auto self = weak.lock();
            if (!self) return;
            const auto& local = self->localState();
            (void)self->anyStore()->dispatch(
                CourseSettingsLogic::DismissConfirmation(local.difficultyType, local.duration, Screen::settingsType));
        };
    }

private:
    std::weak_ptr<Screen> weakScreen() { return std::dynamic_pointer_cast<Screen>(this->shared_from_this()); }

    void choose(CourseSettingsLogic::ConfirmationAnswer answer) {
        const LS local = this->localState();
        this->updateLocalState([answer](LS& state) { Screen::showLoader(state, answer); });
        // A change that could not be applied leaves the screens where they
        // are: the card comes back, so that the user can answer again or go back.
        auto weak = weakScreen();
        (void)this->anyStore()
            ->dispatch(CourseSettingsLogic::AnswerConfirmation(local.difficultyType, local.duration, Screen::settingsType,
                                                               answer))
            .promise()
            .catchError(Dispatch::DispatchQueue::main(), [weak](const Foundation::Error&) {
                if (auto screen = weak.lock()) screen->updateLocalState([](LS& state) { Screen::endLoader(state); });
            });
    }
};

// The coach's confirmation of a change of the next class.
class ClassSettingsConfirmationVC final
    : public SettingsConfirmationController<ClassSettingsConfirmationVC, ClassSettingsConfirmationView,
                                            ClassSettingsConfirmationLS> {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::classSettingsConfirmation);
    static constexpr auto settingsType = CourseSettingsLogic::SettingsType::classSettings;
    ClassSettingsConfirmationVC(std::shared_ptr<Vornic::AnyStore> store, ClassSettingsConfirmationLS localState,
                                bool connected = false)
        : SettingsConfirmationController(std::move(store), std::move(localState), connected) {}

    static void showLoader(ClassSettingsConfirmationLS& state, CourseSettingsLogic::ConfirmationAnswer answer);
    static void endLoader(ClassSettingsConfirmationLS& state) { state.currentLoader.reset(); }
};

// The coach's confirmation of a change of the whole course.
class CourseSettingsConfirmationVC final
    : public SettingsConfirmationController<CourseSettingsConfirmationVC, CourseSettingsConfirmationView,
                                            CourseSettingsConfirmationLS> {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::courseSettingsConfirmation);
    static constexpr auto settingsType = CourseSettingsLogic::SettingsType::courseSettings;
    CourseSettingsConfirmationVC(std::shared_ptr<Vornic::AnyStore> store, CourseSettingsConfirmationLS localState,
                                 bool connected = false)
        : SettingsConfirmationController(std::move(store), std::move(localState), connected) {}

    static void showLoader(CourseSettingsConfirmationLS& state, CourseSettingsLogic::ConfirmationAnswer) {
        state.shouldShowLoading = true;
    }
    static void endLoader(CourseSettingsConfirmationLS& state) { state.shouldShowLoading = false; }
};

} // namespace ClassSettings
