#pragma once

#include "App/Backend/Settings.hpp"
#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/State/AppState.hpp"
#include "App/State/Coach.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Keeps the user's generated classes up to date: the day's class and the next
// class of the current course.
namespace ClassLogic {

// Which aspects of the current course a daily class changes (an option set).
struct SkeletonChange {
    static constexpr int difficulty = 1, focus = 2, duration = 4;
};
// The changes drawn from, each equally likely.
inline constexpr std::array<int, 7> skeletonChanges{1, 2, 4, 3, 5, 6, 7};

// One value drawn with probability proportional to its weight. A weight that
// is negative or not a finite number counts as 0; none when no weight is
// above 0.
template <class T>
std::optional<T> weightedRandomElement(const std::vector<std::pair<T, double>>& entries, const RandomSource& random) {
    auto weightOf = [](double weight) { return std::isfinite(weight) && weight > 0 ? weight : 0.0; };
    double total = 0;
    for (const auto& entry : entries) total += weightOf(entry.second);
    if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
    const double threshold = total * (static_cast<double>(random.next32()) / 4294967296.0);
    double running = 0;
    for (const auto& entry : entries) {
        running += weightOf(entry.second);
        if (running > threshold) return entry.first;
    }
    // Rounding can leave the threshold at the total: the last weighted entry.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (weightOf(it->second) > 0) return it->first;
    return std::nullopt;
}

// The focus resources that satisfy `predicate`, ordered by identifier.
std::vector<Mivell::Resource<Models::Focus>> focuses(
    const std::function<bool(const Mivell::Resource<Models::Focus>&)>& predicate,
    const Mivell::ResourceTable<Models::Focus>& table);

// Shuffles in place: each position from the front swaps with a uniformly
// chosen position at or after it.
template <class T>
void shuffle(std::vector<T>& items, const RandomSource& random) {
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        const auto j = i + static_cast<std::size_t>(random.uniform(items.size() - i));
        if (j != i) std::swap(items[i], items[j]);
    }
}

// A skeleton of the generator's content with this focus and length, drawn
// uniformly among those that have them.
std::optional<ClassGenerator::SkeletonResource> randomSkeleton(const ClassGenerator& generator,
                                                               const Models::ContentID& focusId,
                                                               Models::ClassDuration duration,
                                                               const RandomSource& random);

// Drops the generated next class of `course` (the one at its progress), when there is one.
void removeNextClass(Models::CourseData::StartedCourse& course);

// The class length onboarding recommends: a fixed one, or for `computed` from
// the experience answer (beginner: 15 minutes; otherwise or unanswered: 30).
Models::ClassDuration recommendedClassDuration(Backend::Settings::RecommendedOnboardingDurationType setting,
                                               std::optional<Models::UserLevel> experience);

// A new day's class from a variation of the current course, once the
// onboarding is passed and the app setup is ready.
struct GenerateDailyClassIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The missing next class of the current course (and, for a course carried
// over from the earlier app, every missing class up to it).
struct GenerateCourseClassIfNeeded final : Vornic::ReturningSideEffect<void> {
    GenerateCourseClassIfNeeded(double userLevelModifier, std::optional<Models::ClassDuration> duration)
        : userLevelModifier(userLevelModifier), duration(duration) {}
    double userLevelModifier;
    std::optional<Models::ClassDuration> duration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Stores a new daily class, not completed, and draws the free-class cover
// from a focus that is neither the class's nor the current course's.
struct UpdateDailyClass final : Vornic::StateUpdater<AppState> {
    UpdateDailyClass(Models::ZaveClass dailyClass, RandomSource random)
        : dailyClass(std::move(dailyClass)), random(std::move(random)) {}
    Models::ZaveClass dailyClass;
    RandomSource random;
    void updateState(AppState& state) const override;
};

// Appends the classes to the current started course.
struct UpdateCourseWithGeneratedClasses final : Vornic::StateUpdater<AppState> {
    explicit UpdateCourseWithGeneratedClasses(std::optional<std::vector<Models::ZaveClass>> generatedClasses)
        : generatedClasses(std::move(generatedClasses)) {}
    std::optional<std::vector<Models::ZaveClass>> generatedClasses;
    void updateState(AppState& state) const override;
};

} // namespace ClassLogic

// The class generator's filling from the downloaded content.
namespace ClassGeneratorLogic {

// Fills the store's generator from the resource container once per run.
struct Initialize final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace ClassGeneratorLogic
