#pragma once

#include "App/Backend/Settings.hpp"
#include "App/Models/Pose.hpp"
#include "App/Models/ZaveClass.hpp"
#include "App/State/UIState.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"

#include <optional>
#include <string>
#include <vector>

class AppState;

// The class the screen was opened with; only the view transitions read it.
struct ClassDetailsLS {
    UIState::ClassDetailState::ClassType classType;
};

// A class before it is played: the class, its poses once each in the order the
// class first reaches them, its length and focus, and for a course class its
// position in the course.
struct ClassDetailsVM {
    using ClassType = UIState::ClassDetailState::ClassType;
    using PoseResource = Mivell::Resource<Models::Pose>;

    static constexpr long classesPerCourse = 14;

    ClassType type;
    Models::ZaveClass zaveClass;
    std::vector<PoseResource> poses;
    double duration = 0;
    std::string focusName;
    long currentClassIndex = 0;
    long totalNumberOfClasses = classesPerCourse;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;

    // None without a state, a class type, the class it designates, the started
    // course of a course class, or the class's focus.
    static std::optional<ClassDetailsVM> make(const AppState* state, const ClassDetailsLS& localState);

    // Whole minutes of `duration` seconds plus one, and an apostrophe: "15'".
    static std::string lengthText(double duration);
    std::string lengthText() const { return lengthText(duration); }

    friend bool operator==(const ClassDetailsVM&, const ClassDetailsVM&) = default;
};

// The class type the player is told about.
Models::ClassType playerClassType(const UIState::ClassDetailState::ClassType& type);
bool isCourseClass(const UIState::ClassDetailState::ClassType& type);
