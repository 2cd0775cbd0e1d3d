#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The route ids of the app's screens. Navigation compares only their texts,
// which are the case names.
enum class Screen {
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
    legalUpdate,
};

std::string_view toString(Screen screen);
// The case whose text is exactly `text` (letter case counts); none otherwise.
std::optional<Screen> screenFromString(std::string_view text);
// Every case, in declaration order.
const std::vector<Screen>& allScreens();
inline std::string routeId(Screen screen) { return std::string(toString(screen)); }
