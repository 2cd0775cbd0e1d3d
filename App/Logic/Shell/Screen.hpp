/*
 * Gives each screen a text id and turns ids back into screens. screenName holds the spelling,
 * toString and routeId wrap it as a view and as an owned string, and screenFromString searches
 * allScreens for the case with that text. The lookup is a linear scan over a list built once, so
 * an id spelled in screenName can be read back without a second table.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The route ids of the app's screens. Navigation compares only their texts,
// which are the case names.
enum class Screen {
    // No case has an explicit value, because allScreens casts each number from 0 up to the last
    // case; a gap in the values would put a number without a name in that list.
    appSetup,
    loading,
    onboarding,
    onboardingPickCoach,
    onboardingChat,
    mainTabbar,
    coursePicker,
    coursePickerDetail,
    customizeSettings,
    classSettingsConfirmation,
    courseSettingsConfirmation,
    remindersPopup,
    feedback,
    cardDetail,
    freeClassPicker,
    coachPopup,
    classDetails,
    live,
    classFeedback,
    posesList,
    poseDetail,
    reviewFlow,
    changeCoach,
    meetOndessa,
    aboutYou,
    changeName,
    changeGender,
    changeBirthYear,
    remindersSettings,
    pickerPopup,
    // Must stay last: allScreens stops here, so a case declared after it would be missing from the
    // list and screenFromString would not find it.
    legalUpdate,
};

// The case's text, its name: the one place each route id is spelled.
constexpr const char* screenName(Screen screen) {
    switch (screen) {
    case Screen::appSetup: return "appSetup";
    case Screen::loading: return "loading";
    case Screen::onboarding: return "onboarding";
    case Screen::onboardingPickCoach: return "onboardingPickCoach";
    case Screen::onboardingChat: return "onboardingChat";
    case Screen::mainTabbar: return "mainTabbar";
    case Screen::coursePicker: return "coursePicker";
    case Screen::coursePickerDetail: return "coursePickerDetail";
    case Screen::customizeSettings: return "customizeSettings";
    case Screen::classSettingsConfirmation: return "classSettingsConfirmation";
    case Screen::courseSettingsConfirmation: return "courseSettingsConfirmation";
    case Screen::remindersPopup: return "remindersPopup";
    case Screen::feedback: return "feedback";
    case Screen::cardDetail: return "cardDetail";
    case Screen::freeClassPicker: return "freeClassPicker";
    case Screen::coachPopup: return "coachPopup";
    case Screen::classDetails: return "classDetails";
    case Screen::live: return "live";
    case Screen::classFeedback: return "classFeedback";
    case Screen::posesList: return "posesList";
    case Screen::poseDetail: return "poseDetail";
    case Screen::reviewFlow: return "reviewFlow";
    case Screen::changeCoach: return "changeCoach";
    case Screen::meetOndessa: return "meetOndessa";
    case Screen::aboutYou: return "aboutYou";
    case Screen::changeName: return "changeName";
    case Screen::changeGender: return "changeGender";
    case Screen::changeBirthYear: return "changeBirthYear";
    case Screen::remindersSettings: return "remindersSettings";
    case Screen::pickerPopup: return "pickerPopup";
    case Screen::legalUpdate: return "legalUpdate";
    }
    // Reached only when no case above matches. A listed case without its own return would end here
    // too, and screenFromString would then match it for an empty text.
    return "";
}
// The view points at a string literal, so it stays valid for the whole run.
constexpr std::string_view toString(Screen screen) { return screenName(screen); }
// The case whose text is exactly `text` (letter case counts); none otherwise.
std::optional<Screen> screenFromString(std::string_view text);
// Every case, in declaration order.
const std::vector<Screen>& allScreens();
inline std::string routeId(Screen screen) { return std::string(toString(screen)); }
