#include "App/UI/ClassSettings/SettingsConfirmation/SettingsConfirmationVC.hpp"

#include "App/UI/ClassSettings/SheetHiding.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace ClassSettings {

using CourseSettingsLogic::ConfirmationAnswer;
using CourseSettingsLogic::SettingsType;

ClassSettingsConfirmationVC::ClassSettingsConfirmationVC(std::shared_ptr<Vornic::AnyStore> store,
                                                         ClassSettingsConfirmationLS localState, bool connected)
    : ViewControllerWithHideableLocalState(std::move(store), std::move(localState), connected) {
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

// The first model (hidden) is drawn at once, connected or not, so that the
// card pops in when the screen has appeared.
void ClassSettingsConfirmationVC::viewDidLoad() {
    ViewControllerWithHideableLocalState::viewDidLoad();
    if (!connected()) rebuild();
}

Sardel::RouteTable ClassSettingsConfirmationVC::routeTable() {
    std::weak_ptr<ClassSettingsConfirmationVC> weak =
        std::dynamic_pointer_cast<ClassSettingsConfirmationVC>(shared_from_this());
    Sardel::RouteTable table;
    table.add(Sardel::NavigationRequest::hide(routeIdentifier), hideAfterShortDelayInstruction(weak));
    return table;
}

void ClassSettingsConfirmationVC::setupInteraction() {
    std::weak_ptr<ClassSettingsConfirmationVC> weak =
        std::dynamic_pointer_cast<ClassSettingsConfirmationVC>(shared_from_this());
    auto view = modellableView();
    view->didChooseOption = [weak](ConfirmationAnswer answer) {
        auto self = weak.lock();
        if (!self) return;
        const auto local = self->localState();
        self->updateLocalState([answer](ClassSettingsConfirmationLS& state) {
            state.currentLoader = answer == ConfirmationAnswer::updateClass ? FakeLoaderVM::LoaderType::nextClass
                                                                            : FakeLoaderVM::LoaderType::currentCourse;
        });
        // A change that could not be applied leaves the screens where they
        // are: the card comes back so that the user can answer again or go back.
        (void)self->anyStore()
            ->dispatch(CourseSettingsLogic::AnswerConfirmation(local.difficultyType, local.duration,
                                                               SettingsType::classSettings, answer))
            .promise()
            .catchError(Dispatch::DispatchQueue::main(), [weak](const Foundation::Error&) {
                if (auto screen = weak.lock())
                    screen->updateLocalState([](ClassSettingsConfirmationLS& state) { state.currentLoader.reset(); });
            });
    };
    view->didActToDismiss = [weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto& local = self->localState();
        (void)self->anyStore()->dispatch(
            CourseSettingsLogic::DismissConfirmation(local.difficultyType, local.duration, SettingsType::classSettings));
    };
}

CourseSettingsConfirmationVC::CourseSettingsConfirmationVC(std::shared_ptr<Vornic::AnyStore> store,
                                                           CourseSettingsConfirmationLS localState, bool connected)
    : ViewControllerWithHideableLocalState(std::move(store), std::move(localState), connected) {
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

// The first model (hidden) is drawn at once, connected or not, so that the
// card pops in when the screen has appeared.
void CourseSettingsConfirmationVC::viewDidLoad() {
    ViewControllerWithHideableLocalState::viewDidLoad();
    if (!connected()) rebuild();
}

Sardel::RouteTable CourseSettingsConfirmationVC::routeTable() {
    std::weak_ptr<CourseSettingsConfirmationVC> weak =
        std::dynamic_pointer_cast<CourseSettingsConfirmationVC>(shared_from_this());
    Sardel::RouteTable table;
    table.add(Sardel::NavigationRequest::hide(routeIdentifier), hideAfterShortDelayInstruction(weak));
    return table;
}

void CourseSettingsConfirmationVC::setupInteraction() {
    std::weak_ptr<CourseSettingsConfirmationVC> weak =
        std::dynamic_pointer_cast<CourseSettingsConfirmationVC>(shared_from_this());
    auto view = modellableView();
    view->didChooseOption = [weak](ConfirmationAnswer answer) {
        auto self = weak.lock();
        if (!self) return;
        const auto local = self->localState();
        self->updateLocalState([](CourseSettingsConfirmationLS& state) { state.shouldShowLoading = true; });
        (void)self->anyStore()
            ->dispatch(CourseSettingsLogic::AnswerConfirmation(local.difficultyType, local.duration,
                                                               SettingsType::courseSettings, answer))
            .promise()
            .catchError(Dispatch::DispatchQueue::main(), [weak](const Foundation::Error&) {
                if (auto screen = weak.lock())
                    screen->updateLocalState([](CourseSettingsConfirmationLS& state) { state.shouldShowLoading = false; });
            });
    };
    view->didActToDismiss = [weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto& local = self->localState();
        (void)self->anyStore()->dispatch(
            CourseSettingsLogic::DismissConfirmation(local.difficultyType, local.duration, SettingsType::courseSettings));
    };
}

} // namespace ClassSettings
