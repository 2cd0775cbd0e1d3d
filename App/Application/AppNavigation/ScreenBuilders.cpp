#include "App/Application/AppNavigation/ScreenBuilders.hpp"

#include "App/Application/AppDelegate.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <map>
#include <mutex>
#include <string>

namespace ScreenBuilders {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<Screen, Form>, Builder> builders;
};

Registry& registry() {
    static Registry shared;
    return shared;
}

} // namespace

std::optional<std::string_view> contextMessage(Screen screen, Form form) {
    (void)form; // both forms of the coach popup stop with the same text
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
    default: return std::nullopt;
    }
}

void set(Screen screen, Builder builder, Form form) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (builder) shared.builders[{screen, form}] = std::move(builder);
    else shared.builders.erase({screen, form});
}

Builder find(Screen screen, Form form) {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    auto found = shared.builders.find({screen, form});
    return found == shared.builders.end() ? Builder() : found->second;
}

void clear() {
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.builders.clear();
}

void stop(std::string_view message, int line) {
    Runtime::fatalErrorWithLocation(message, "App/Application/AppNavigation", line);
}

} // namespace ScreenBuilders
