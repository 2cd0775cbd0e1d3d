#include "App/Logic/Shell/Screen.hpp"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<Screen, std::string_view>, 31> names{{
    {Screen::appSetup, "appSetup"},
    {Screen::loading, "loading"},
    {Screen::onboarding, "onboarding"},
    {Screen::onboardingPickCoach, "onboardingPickCoach"},
    {Screen::onboardingChat, "onboardingChat"},
    {Screen::mainTabbar, "mainTabbar"},
    {Screen::coursePicker, "coursePicker"},
    {Screen::coursePickerDetail, "coursePickerDetail"},
    {Screen::customizeSettings, "customizeSettings"},
    {Screen::classSettingsConfirmation, "classSettingsConfirmation"},
    {Screen::courseSettingsConfirmation, "courseSettingsConfirmation"},
    {Screen::remindersPopup, "remindersPopup"},
    {Screen::feedback, "feedback"},
    {Screen::cardDetail, "cardDetail"},
    {Screen::freeClassPicker, "freeClassPicker"},
    {Screen::coachPopup, "coachPopup"},
    {Screen::classDetails, "classDetails"},
    {Screen::live, "live"},
    {Screen::classFeedback, "classFeedback"},
    {Screen::posesList, "posesList"},
    {Screen::poseDetail, "poseDetail"},
    {Screen::reviewFlow, "reviewFlow"},
    {Screen::changeCoach, "changeCoach"},
    {Screen::meetOndessa, "meetOndessa"},
    {Screen::aboutYou, "aboutYou"},
    {Screen::changeName, "changeName"},
    {Screen::changeGender, "changeGender"},
    {Screen::changeBirthYear, "changeBirthYear"},
    {Screen::remindersSettings, "remindersSettings"},
    {Screen::pickerPopup, "pickerPopup"},
    {Screen::legalUpdate, "legalUpdate"},
}};

} // namespace

std::string_view toString(Screen screen) {
    for (const auto& [each, name] : names)
        if (each == screen) return name;
    return {};
}

std::optional<Screen> screenFromString(std::string_view text) {
    for (const auto& [each, name] : names)
        if (name == text) return each;
    return std::nullopt;
}

const std::vector<Screen>& allScreens() {
    static const std::vector<Screen> all = [] {
        std::vector<Screen> list;
        for (const auto& entry : names) list.push_back(entry.first);
        return list;
    }();
    return all;
}
