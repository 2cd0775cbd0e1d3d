/*
 * Turns app state and stored user properties into the values that analytics events carry, and
 * joins the two task lists into one. The helpers read their arguments and return new dictionaries
 * or strings without changing the state. A dictionary that comes back empty means there is no
 * class to describe, so callers can merge it as it is.
 */
#include "App/Metrics/Metrics.hpp"

#include "App/Metrics/UserInfo.hpp"

#include <cmath>
#include <cstdio>

namespace Metrics {

std::string formattedUserLevel(double level) {
    char text[64];
    // The size bound cuts longer text to 63 characters plus the terminator; a level of 2.5 gives
    // "2.50".
    std::snprintf(text, sizeof text, "%.2f", level);
    return text;
}

Tavlo::TavloDictionary classTimeProperties(const Tavlo::TavloDictionary& current, double maxTimeReached, bool quitUnfinished) {
    const auto seconds = static_cast<long long>(std::trunc(maxTimeReached));
    // The total starts at this class's seconds, so a missing or non-integer stored value counts as
    // zero. With 600 stored and 125.9 reached, 125 is added and the result is 725.
    long long total = seconds;
    if (auto stored = current.find("seconds_in_classes"); stored != current.end())
        if (const auto* number = stored->second.toJSONValue().intValue()) total = *number + seconds;
    Tavlo::TavloDictionary properties{{"seconds_in_classes", total}};
    if (!quitUnfinished) properties.insert_or_assign("classes_completed_count", incrementedCounter(current, "classes_completed_count"));
    return properties;
}

std::string recommendedClassLength(Backend::Settings::RecommendedOnboardingDurationType setting,
                                   const std::optional<Models::UserLevel>& level) {
    using Type = Backend::Settings::RecommendedOnboardingDurationType;
    switch (setting) {
    case Type::m15: return "15";
    case Type::m30: return "30";
    case Type::computed: break;
    }
    // An empty optional compares unequal to beginner, so an unset level needs no check of its own.
    return level == Models::UserLevel::beginner ? "15" : "30";
}

Tavlo::TavloDictionary classParameters(const AppState& state) {
    using ClassType = UIState::ClassDetailState::ClassType;
    const auto& classType = state.uiState.classDetail.currentClassType;
    if (!classType) return {};
    const auto zaveClass = classType->zaveClass(state);
    if (!zaveClass) return {};
    // hardestSequenceLevel works on the app-defined part of each downloaded sequence, keyed by
    // content ID, so that part is copied out of the resources first.
    std::unordered_map<Models::ContentID, Models::Sequence> sequences;
    for (const auto& [id, resource] : state.mivell.remoteContents().resources.sequences) sequences.emplace(id, resource.appDefined);
    const auto level = zaveClass->hardestSequenceLevel(sequences);
    if (!level) return {};
    // Whatever is neither daily nor free is labelled "course" here, while the course-only
    // parameters below test for Course explicitly. A new alternative needs a change in both
    // places.
    const char* typeText = std::holds_alternative<ClassType::Daily>(classType->value)  ? "daily"
                           : std::holds_alternative<ClassType::Free>(classType->value) ? "free"
                                                                                       : "course";
    Tavlo::TavloDictionary parameters{{"class_type", typeText},
                                      {"class_level", std::string(Models::toString(*level))},
                                      {"focus_id", zaveClass->focusId.rawValue},
                                      {"class_length", std::string(Models::toString(zaveClass->duration))}};
    if (std::holds_alternative<ClassType::Daily>(classType->value)) {
        parameters.insert_or_assign("daily_class_name", zaveClass->name);
    } else if (std::holds_alternative<ClassType::Course>(classType->value)) {
        const Models::CourseData::StartedCourse* started = nullptr;
        if (const auto focusId = classType->courseFocusId(state)) {
            const auto& table = state.userData.courses->startedCourses.wrappedValue;
            if (const auto found = table.find(*focusId); found != table.end()) started = &found->second;
        }
        // Progress is turned into a number counted from one: progress 3 gives class 4. A course
        // with no started entry reports class 1 at level 1.
        parameters.insert_or_assign("class_number", static_cast<long long>((started ? started->progress : 0) + 1));
        parameters.insert_or_assign("course_level", static_cast<long long>(started ? started->level : 1));
    }
    return parameters;
}

const std::vector<std::shared_ptr<Mivell::AnyTrackingTask>>& trackingTasks() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The event list is copied before the user-property tasks are appended, which
    // leaves the list owned by Events unchanged.
    static const auto tasks = [] {
        auto all = Events::trackingTasks();
        const auto& userInfo = UserInfo::trackingTasks();
        all.insert(all.end(), userInfo.begin(), userInfo.end());
        return all;
    }();
    return tasks;
}

} // namespace Metrics
