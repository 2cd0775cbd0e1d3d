/*
 * Maps screens to the text shown when their required context is absent or of the wrong type, and
 * ends the program with that text. The as template in the header calls stop after a failed cast,
 * and stop looks the text up through message.
 */
#include "App/Logic/Shell/RouteContext.hpp"

namespace RouteContext {

std::optional<std::string_view> message(Screen screen) {
    switch (screen) {
    case Screen::remindersPopup: return "This navigation requires a RemindersPopupLS as context";
    case Screen::classDetails: return "This navigation requires a class type";
    case Screen::customizeSettings:
    case Screen::poseDetail: return "A context is required";
    case Screen::coachPopup: return "This navigation requires a context of type CoachPopup.CoachPopupContext";
    case Screen::reviewFlow: return "this navigation requires a review flow context";
    case Screen::remindersSettings: return "this navigation requires a reminders settings local state";
    case Screen::pickerPopup: return "This navigation requires a context of type PickerPopupLocalState";
    case Screen::live: return "A LiveViewContext is required";
    case Screen::legalUpdate: return "Invalid context";
    case Screen::coursePickerDetail: return "This navigation requires a course of type CoursePickerCardVM.CardType";
    case Screen::cardDetail: return "this navigation requires a course";
    case Screen::classSettingsConfirmation: return "this navigation requires a ClassSettingsConfirmationLS context";
    case Screen::courseSettingsConfirmation: return "this navigation requires a CourseSettingsConfirmationLS context";
    case Screen::classFeedback: return "this navigation requires a class feedback context";
    case Screen::onboardingChat: return "this navigation requires a state";
    // A screen not listed above lands here, so one that starts to require a context needs its own
    // case to get a fitting text.
    default: return std::nullopt;
    }
}

// The location defaults to the call site and as passes its own along, so the reported line is that
// of the builder.
void stop(Screen screen, Runtime::SourceLocation where) {
    const auto text = message(screen);
    // Covers a context check made for a screen without a text: the route id is named instead, and
    // the empty optional is never dereferenced.
    if (!text) Runtime::fatalErrorWithLocation("The route \"" + routeId(screen) + "\" takes no context", file, where);
    Runtime::fatalErrorWithLocation(*text, file, where);
}

} // namespace RouteContext
