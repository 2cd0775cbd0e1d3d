/*
 * Fills the shared confirmation card with two options, one that updates the course and one that
 * goes back, and translates this view's model into the card's look. The options are set in the
 * constructor, before setup and style read them. Taps return through weakly held closures to the
 * owner's callbacks, and the view itself changes nothing in response: a new look comes only with a
 * new model.
 */
#include "App/UI/ClassSettings/SettingsConfirmation/CourseSettingsConfirmationView.hpp"

#include "App/Resources/Localizable.hpp"

namespace ClassSettings {

using CourseSettingsLogic::ConfirmationAnswer;

std::optional<CourseSettingsConfirmationVM> CourseSettingsConfirmationVM::make(const AppState* state,
                                                                               const CourseSettingsConfirmationLS& local) {
    return CourseSettingsConfirmationVM{local.shouldUIBeVisible, confirmationCoach(state), local.shouldShowLoading};
}

CourseSettingsConfirmationView::CourseSettingsConfirmationView() {
    options.resize(2);
    options[0].title = Localizable::CourseSettings::confirmCourseUpdate();
    options[0].answer = ConfirmationAnswer::updateCourse;
    options[0].primary = true;
    // Left without an answer, so its tap runs the dismiss closure and not the choice one.
    options[1].title = Localizable::ClassSettings::goBack();
    options[0].button->setAccessibilityIdentifier("courseSettingsConfirmation.updateCourse");
    options[1].button->setAccessibilityIdentifier("courseSettingsConfirmation.goBack");
    background->setAccessibilityIdentifier("courseSettingsConfirmation.background");
}

void CourseSettingsConfirmationView::setup() {
    // The buttons inside this view store the closures, so they hold it weakly to avoid a cycle; a
    // tap after the view is gone does nothing.
    std::weak_ptr<CourseSettingsConfirmationView> weak = shared<CourseSettingsConfirmationView>();
    ConfirmationCard::setup(
        *this,
        Localizable::CourseSettings::confirmation(),
        {0, 1},
        [weak](ConfirmationAnswer answer) {
            if (auto self = weak.lock(); self && self->didChooseOption) self->didChooseOption(answer);
        },
        [weak] {
            if (auto self = weak.lock(); self && self->didActToDismiss) self->didActToDismiss();
        });
    // This loader only ever regenerates the course.
    fakeLoader->setModel(FakeLoaderVM{FakeLoaderVM::LoaderType::currentCourse});
}

void CourseSettingsConfirmationView::style() { ConfirmationCard::style(*this); }

void CourseSettingsConfirmationView::update(const std::optional<CourseSettingsConfirmationVM>& oldModel) {
    if (!model()) return;
    auto look = [](const CourseSettingsConfirmationVM& m) {
        // The loader kind is constant, so between two models only the loading flag can start the
        // card's loading animation.
        return ConfirmationCardLook{m.shouldUIBeVisible, m.coach, m.shouldShowLoading,
                                    FakeLoaderVM::LoaderType::currentCourse};
    };
    std::optional<ConfirmationCardLook> old;
    if (oldModel) old = look(*oldModel);
    // If loading flips again while a fade is still running, the new fade starts from the opacity
    // on screen and does not jump to an end value first.
    ConfirmationCard::update(*this, look(*model()), old, UIKit::UIViewAnimationOptions::beginFromCurrentState());
}

void CourseSettingsConfirmationView::layoutSubviews() { ConfirmationCard::layout(*this); }

} // namespace ClassSettings
