/*
 * Fills the shared confirmation card with three options and maps this view's model onto the look
 * the card draws. The constructor sets the options, which setup and style then read, so they must
 * be complete before either runs. A tap comes back from the card through closures that forward it
 * to the owner's callbacks, if those are set.
 */
#include "App/UI/ClassSettings/SettingsConfirmation/ClassSettingsConfirmationView.hpp"

#include "App/Resources/Localizable.hpp"

namespace ClassSettings {

using CourseSettingsLogic::ConfirmationAnswer;

std::optional<ClassSettingsConfirmationVM> ClassSettingsConfirmationVM::make(const AppState* state,
                                                                             const ClassSettingsConfirmationLS& local) {
    return ClassSettingsConfirmationVM{local.shouldUIBeVisible, confirmationCoach(state), local.currentLoader};
}

ClassSettingsConfirmationView::ClassSettingsConfirmationView() {
    options.resize(3);
    options[0].title = Localizable::ClassSettings::confirmClassUpdate();
    options[0].answer = ConfirmationAnswer::updateClass;
    options[0].primary = true;
    options[1].title = Localizable::ClassSettings::confirmCourseUpdate();
    options[1].answer = ConfirmationAnswer::updateCourse;
    // This option gets no answer, so the card sends its tap down the dismiss path, just like a tap
    // on the background.
    options[2].title = Localizable::ClassSettings::goBack();
    options[0].button->setAccessibilityIdentifier("classSettingsConfirmation.updateClass");
    options[1].button->setAccessibilityIdentifier("classSettingsConfirmation.updateCourse");
    options[2].button->setAccessibilityIdentifier("classSettingsConfirmation.goBack");
    background->setAccessibilityIdentifier("classSettingsConfirmation.background");
}

void ClassSettingsConfirmationView::setup() {
    // The card's buttons keep these closures and the view owns the buttons, so a strong capture
    // would form a cycle and the view would never be freed.
    std::weak_ptr<ClassSettingsConfirmationView> weak = shared<ClassSettingsConfirmationView>();
    // The order 1, 0, 2 affects only how the views are added; layout still stacks the options as
    // 0, 1, 2.
    ConfirmationCard::setup(
        *this,
        Localizable::ClassSettings::confirmation(),
        {1, 0, 2},
        [weak](ConfirmationAnswer answer) {
            if (auto self = weak.lock(); self && self->didChooseOption) self->didChooseOption(answer);
        },
        [weak] {
            if (auto self = weak.lock(); self && self->didActToDismiss) self->didActToDismiss();
        });
}

void ClassSettingsConfirmationView::style() { ConfirmationCard::style(*this); }

void ClassSettingsConfirmationView::update(const std::optional<ClassSettingsConfirmationVM>& oldModel) {
    if (!model()) return;
    auto look = [](const ClassSettingsConfirmationVM& m) {
        // Loading has no flag of its own here: a present loader means loading, an empty one means
        // the buttons show.
        return ConfirmationCardLook{m.shouldUIBeVisible, m.coach, m.currentLoader.has_value(), m.currentLoader};
    };
    std::optional<ConfirmationCardLook> old;
    if (oldModel) old = look(*oldModel);
    ConfirmationCard::update(*this, look(*model()), old, UIKit::UIViewAnimationOptions{});
}

void ClassSettingsConfirmationView::layoutSubviews() { ConfirmationCard::layout(*this); }

} // namespace ClassSettings
