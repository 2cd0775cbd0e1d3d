#pragma once

#include "App/Backend/Settings.hpp"
#include "App/State/Coach.hpp"
#include "App/State/MessageStateMessage.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class AppState;

// What only the home screen keeps: whether the list may be shown yet.
struct HomeViewLocalState {
    bool showUI = false;
    friend bool operator==(const HomeViewLocalState&, const HomeViewLocalState&) = default;
};

// The coach's avatar and current message.
struct MessageCellVM {
    std::optional<std::string> message;
    Models::Coach coach = Models::Coach::firstCoach;
    std::optional<Models::MessageAction> buttonAction;
    bool isCoachMessage = true;
    friend bool operator==(const MessageCellVM&, const MessageCellVM&) = default;
};

// The card of the started course.
struct CourseCardViewModel {
    std::string focusName;
    std::optional<Foundation::URL> imageURL;
    std::int64_t currentClassIndex = 0;
    std::int64_t totalNumberOfClasses = 0;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;

    bool isFinished() const { return currentClassIndex >= totalNumberOfClasses; }
    friend bool operator==(const CourseCardViewModel&, const CourseCardViewModel&) = default;
};
using YourCourseCellVM = CourseCardViewModel;

// The daily and free class tiles.
struct MoreClassesCellVM {
    std::string dailyClassName;
    std::optional<Foundation::URL> dailyClassImageURL;
    std::optional<Foundation::URL> freeClassImageURL;
    bool isDailyClassCompleted = false;
    friend bool operator==(const MoreClassesCellVM&, const MoreClassesCellVM&) = default;
};

// The home tab's model: the coach message, the course card and the class row.
struct HomeVM {
    bool showUI = false;
    std::optional<MessageCellVM> messageCellVM;
    YourCourseCellVM yourCourseCellVM;
    MoreClassesCellVM moreClassesCellVM;

    // None without a state, a started course, a daily class, or the remote
    // settings. A started course whose focus the content no longer holds
    // shows without its name.
    static std::optional<HomeVM> make(const AppState* state, const HomeViewLocalState& localState);
    friend bool operator==(const HomeVM&, const HomeVM&) = default;
};

// The kinds of the home list's cells; the raw text is the cell's reuse identifier.
enum class HomeCellType { message, course, moreClasses, separator, feedback };
std::string_view toString(HomeCellType type);
