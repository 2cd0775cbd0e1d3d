/*
 * Turns the app state into what the details screen shows, and offers small helpers for telling
 * class types apart. The build runs in one pass: class type, then class, course position, focus,
 * sequences and poses. A gap in the first four gives no model, while an unknown sequence or pose
 * is just left out.
 */
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVM.hpp"

#include "App/State/AppState.hpp"
#include "Mornel/Sources/Extensions/DoubleExtensions.hpp"

#include <charconv>
#include <unordered_set>

using ClassType = UIState::ClassDetailState::ClassType;

// Whatever is neither daily nor free counts as a course class, so a new alternative would land
// there too.
Models::ClassType playerClassType(const ClassType& type) {
    if (std::holds_alternative<ClassType::Daily>(type.value)) return Models::ClassType::daily;
    if (std::holds_alternative<ClassType::Free>(type.value)) return Models::ClassType::free;
    return Models::ClassType::course;
}

bool isCourseClass(const ClassType& type) { return std::holds_alternative<ClassType::Course>(type.value); }

std::optional<ClassDetailsVM> ClassDetailsVM::make(const AppState* state, const ClassDetailsLS&) {
    if (!state) return std::nullopt;
    const auto& type = state->uiState.classDetail.currentClassType;
    if (!type) return std::nullopt;
    auto zaveClass = type->zaveClass(*state);
    if (!zaveClass) return std::nullopt;

    // Stays 0 for daily and free classes; a course class takes the started course's progress
    // instead.
    long currentClassIndex = 0;
    if (isCourseClass(*type)) {
        const auto* course = state->userData.courses->currentStartedCourse();
        if (!course) return std::nullopt;
        currentClassIndex = static_cast<long>(course->progress);
    }

    const auto& resources = state->mivell.remoteContents().resources;
    const auto focus = resources.focuses.find(zaveClass->focusId);
    if (focus == resources.focuses.end()) return std::nullopt;

    // A sequence listed twice adds its duration twice, because the class plays for that long,
    // while its poses are reduced to one each below.
    float duration = 0;
    std::vector<Models::ContentID> poseIds;
    for (const auto& id : zaveClass->sequences) {
        const auto sequence = resources.sequences.find(id);
        if (sequence == resources.sequences.end()) continue;
        duration += sequence->second.appDefined.duration;
        const auto& poses = sequence->second.appDefined.poses;
        poseIds.insert(poseIds.end(), poses.begin(), poses.end());
    }

    std::vector<PoseResource> poses;
    std::unordered_set<Models::ContentID> taken;
    for (const auto& id : poseIds) {
        // An id is marked as taken once its pose is found, and the first occurrence sets the
        // place: ids A, B, A give A, B.
        if (taken.count(id)) continue;
        const auto pose = resources.poses.find(id);
        if (pose == resources.poses.end()) continue;
        poses.push_back(pose->second);
        taken.insert(id);
    }

    const auto& settings = state->mivell.remoteConfiguration().remoteConfiguration;
    ClassDetailsVM vm{*type,
                      *zaveClass,
                      std::move(poses),
                      static_cast<double>(duration),
                      focus->second.appDefined.name,
                      currentClassIndex,
                      classesPerCourse,
                      settings ? settings->courseUIName() : Backend::Settings::CourseUIName::course};
    return vm;
}

// The first two components are read as hours and minutes; a missing or not fully numeric one
// counts as 0. Components "1" and "5" give 1 * 60 + 5 + 1, so "66'".
std::string ClassDetailsVM::lengthText(double duration) {
    const auto parts = Mornel::formattedDescriptionComponents(duration);
    const auto number = [&](std::size_t index) {
        long value = 0;
        if (index >= parts.size()) return 0L;
        const auto& text = parts[index];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() ? value : 0L;
    };
    return std::to_string(number(0) * 60 + number(1) + 1) + "'";
}
