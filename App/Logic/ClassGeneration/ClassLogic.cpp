/*
 * Generates the daily class and the current course's missing classes, and stores them in the app
 * state. Both generating side effects follow one path: they read the state, return without an
 * error when a condition is not met, draw a skeleton through randomSkeleton, have the generator
 * build from it and dispatch a state updater with the result. The draw finds nothing until
 * ClassGeneratorLogic::Initialize has filled the generator, so that has to run first. Random
 * choices go through a RandomSource, which the daily updater also receives for its cover draw.
 */
#include "App/Logic/ClassGeneration/ClassLogic.hpp"

#include "Platform/Runtime/Log.hpp"

#include <algorithm>

namespace ClassLogic {

namespace {

using LogicSupport::waitFor;

// Both callers return success after this, so a failed generation shows in the log but not to
// whoever dispatched the effect, and the stored classes stay as they were.
void logGenerationFailure(const ClassGenerator::Error& error) {
    Runtime::Log::write(Runtime::Log::Level::error, "Zave", "classGeneration",
                        "No class was generated: " + error.description());
}

// A file address that matches no image.
Foundation::URL noCover() { return Foundation::URL::fileURLWithPath(""); }

} // namespace

std::vector<Mivell::Resource<Models::Focus>> focuses(
    const std::function<bool(const Mivell::Resource<Models::Focus>&)>& predicate,
    const Mivell::ResourceTable<Models::Focus>& table) {
    std::vector<Mivell::Resource<Models::Focus>> result;
    for (const auto& [id, resource] : table)
        if (predicate(resource)) result.push_back(resource);
    // Sorting makes the result independent of the table's iteration order, so that a seeded random
    // source picks the same focus from the same content.
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return result;
}

std::optional<ClassGenerator::SkeletonResource> randomSkeleton(const ClassGenerator& generator,
                                                               const Models::ContentID& focusId,
                                                               Models::ClassDuration duration,
                                                               const RandomSource& random) {
    // A generator not filled yet has no skeleton to offer.
    auto content = generator.content();
    if (!content) return std::nullopt;
    std::vector<ClassGenerator::SkeletonResource> skeletons;
    for (const auto& [id, skeleton] : content->skeletons) skeletons.push_back(skeleton);
    // A fixed order first, so that a seeded source draws the same skeleton.
    std::sort(skeletons.begin(), skeletons.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // After the shuffle, the first match is a uniform draw among all matches. The whole list is
    // shuffled before it is filtered, so the number of calls to the random source depends on the
    // skeleton count, not on how many match.
    shuffle(skeletons, random);
    for (const auto& skeleton : skeletons)
        if (skeleton.appDefined.focus == focusId && skeleton.appDefined.duration == duration) return skeleton;
    return std::nullopt;
}

// A progress equal to the number of classes means the next class is not generated yet, and nothing
// is erased. With progress 2 and 3 classes, the class at index 2 goes and 2 remain, which is the
// gap GenerateCourseClassIfNeeded fills.
void removeNextClass(Models::CourseData::StartedCourse& course) {
    if (course.progress >= 0 && static_cast<std::size_t>(course.progress) < course.classes.size())
        course.classes.erase(course.classes.begin() + course.progress);
}

Models::ClassDuration recommendedClassDuration(Backend::Settings::RecommendedOnboardingDurationType setting,
                                               std::optional<Models::UserLevel> experience) {
    using Type = Backend::Settings::RecommendedOnboardingDurationType;
    switch (setting) {
    case Type::m15: return Models::ClassDuration::m15;
    case Type::m30: return Models::ClassDuration::m30;
    case Type::computed: break;
    }
    return experience == Models::UserLevel::beginner ? Models::ClassDuration::m15 : Models::ClassDuration::m30;
}

tl::expected<void, Foundation::Error> GenerateDailyClassIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    if (!state->userData.onboarding.passed) return {};
    if (!state->mivell.appSetup().overallStatus().isReady()) return {};
    const LogicDependencies& deps = logicDependencies(context);
    const auto& courses = *state->userData.courses;

    const Foundation::Date now = deps.clock.time();
    // Without a dated daily class the reference stays at the epoch, which is not the current day
    // on a present-day clock, so generation goes ahead.
    Foundation::Date reference = Foundation::Date::timeIntervalSince1970(0);
    if (courses.dailyClass && courses.dailyClass->zaveClass.creationDate)
        reference = *courses.dailyClass->zaveClass.creationDate;
    if (deps.clock.calendar().isDate(reference, now)) return {};

    // The drawn number is a bit set: 5 is difficulty (1) plus duration (4) and leaves the focus
    // alone. The array holds no 0, so at least one aspect is redrawn, although a duration draw can
    // land on the course's own length.
    const int change = skeletonChanges[deps.random.uniform(skeletonChanges.size())];
    const Models::CourseData::StartedCourse* course = courses.currentStartedCourse();
    if (!course) return {};
    const auto& focusTable = state->mivell.remoteContents().resources.focuses;
    // A course whose focus has left the content: the daily class takes another focus.
    const bool courseGone = !focusTable.contains(course->focusId);

    auto difficulty = ClassGenerator::DifficultyModifier::normal;
    // The fixed weights are above 0, so the draw has a value to dereference; the same holds for
    // the duration below. A random value at half its range gives the threshold 50, which the first
    // running total of 70 exceeds, so `harder` is chosen.
    if (change & SkeletonChange::difficulty)
        difficulty = *weightedRandomElement<ClassGenerator::DifficultyModifier>(
            {{ClassGenerator::DifficultyModifier::harder, 70}, {ClassGenerator::DifficultyModifier::simpler, 30}},
            deps.random);
    Models::ClassDuration duration = course->classDuration;
    if (change & SkeletonChange::duration)
        duration = *weightedRandomElement<Models::ClassDuration>(
            {{Models::ClassDuration::m15, 30}, {Models::ClassDuration::m30, 50}, {Models::ClassDuration::m60, 20}},
            deps.random);
    Models::ContentID focusId = course->focusId;
    if (courseGone || (change & SkeletonChange::focus)) {
        std::vector<std::pair<Models::ContentID, double>> weighted;
        for (const auto& focus : focuses([&](const auto& f) { return f.id != course->focusId; }, focusTable))
            weighted.emplace_back(focus.id, focus.appDefined.dailyClassWeight);
        // No other focus with a weight: the class keeps the course's focus.
        if (auto chosen = weightedRandomElement(weighted, deps.random)) focusId = *chosen;
    }
    // Reached with an unknown focus when the course's own has left the content and no replacement
    // could be drawn.
    if (!focusTable.contains(focusId)) return {};

    const ClassGenerator& generator = *deps.classGenerator;
    auto skeleton = randomSkeleton(generator, focusId, duration, deps.random);
    if (!skeleton) return {};
    // The cover of the course's next class is handed over as the one to avoid.
    // GenerateCourseClassIfNeeded does the reverse with the daily class's cover.
    Foundation::URL avoid = noCover();
    if (const auto* next = course->nextClass(); next && next->coverImageURL) avoid = *next->coverImageURL;

    // The closing 0 stands where course classes pass their userLevelModifier, so the daily class
    // applies none.
    auto generated = generator.generateClass(*skeleton, difficulty, {avoid}, state->userData.userLevel, 0);
    if (!generated) {
        logGenerationFailure(generated.error());
        return {};
    }
    return waitFor(context.dispatch(UpdateDailyClass(std::move(*generated), deps.random)));
}

tl::expected<void, Foundation::Error> GenerateCourseClassIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    const auto& courses = *state->userData.courses;
    const Models::CourseData::StartedCourse* course = courses.currentStartedCourse();
    if (!course) return {};
    if (!state->mivell.remoteContents().resources.focuses.contains(course->focusId)) return {};
    // Progress is a zero-based index into the classes, so a value past classesPerCourse - 1
    // belongs to a finished course.
    if (course->progress > Models::CourseData::classesPerCourse - 1) return {};
    // The test for a negative value has to come before the cast, which would turn -1 into a huge
    // index. Past this line progress is at least classes.size(), so the subtraction for `count`
    // cannot wrap.
    if (course->progress < 0 || static_cast<std::size_t>(course->progress) < course->classes.size()) return {};

    const LogicDependencies& deps = logicDependencies(context);
    const Models::ClassDuration classDuration = duration.value_or(course->classDuration);
    const ClassGenerator& generator = *deps.classGenerator;
    auto skeleton = randomSkeleton(generator, course->focusId, classDuration, deps.random);
    if (!skeleton) return {};
    Foundation::URL avoid = noCover();
    if (courses.dailyClass && courses.dailyClass->zaveClass.coverImageURL)
        avoid = *courses.dailyClass->zaveClass.coverImageURL;

    // For a carried-over course with progress 4 and 2 stored classes, the count is 4 + 1 - 2 = 3,
    // which fills the indices 2, 3 and 4.
    std::size_t count = 1;
    if (!state->userData.oldAppSessionCompleted.empty())
        count = static_cast<std::size_t>(course->progress) + 1 - course->classes.size();
    std::vector<Models::ZaveClass> classes;
    for (std::size_t i = 0; i < count; ++i) {
        auto generated = generator.generateClass(*skeleton, ClassGenerator::DifficultyModifier::normal, {avoid},
                                                 state->userData.userLevel, userLevelModifier);
        // One failure drops the whole batch, including the classes already built, so the course is
        // never extended by part of it.
        if (!generated) {
            logGenerationFailure(generated.error());
            return {};
        }
        classes.push_back(std::move(*generated));
    }
    return waitFor(context.dispatch(UpdateCourseWithGeneratedClasses(std::move(classes))));
}

void UpdateDailyClass::updateState(AppState& state) const {
    auto& courses = state.userData.courses.mutate();
    courses.dailyClass = Models::CourseData::DailyClassState{false, dailyClass};
    auto candidates =
        focuses([](const auto&) { return true; }, state.mivell.remoteContents().resources.focuses);
    shuffle(candidates, random);
    // Cleared first, so that the previous cover does not survive when no focus qualifies. The loop
    // stops at the first qualifying focus even if that one has no images, and the cover then stays
    // empty.
    courses.freeClassCoverImage.reset();
    for (const auto& focus : candidates) {
        if (focus.id == dailyClass.focusId) continue;
        if (courses.currentCourseFocusId && focus.id == *courses.currentCourseFocusId) continue;
        const auto& images = focus.appDefined.images;
        if (!images.empty()) courses.freeClassCoverImage = images[random.uniform(images.size())];
        break;
    }
}

void UpdateCourseWithGeneratedClasses::updateState(AppState& state) const {
    if (!generatedClasses) return;
    const auto& current = *state.userData.courses;
    // Checked on the read-only value, so that mutate() is called only when there is a course to
    // extend and at() finds its key.
    if (!current.currentCourseFocusId || !current.startedCourses.wrappedValue.contains(*current.currentCourseFocusId)) return;
    auto& courses = state.userData.courses.mutate();
    auto& course = courses.startedCourses.wrappedValue.at(*courses.currentCourseFocusId);
    course.classes.insert(course.classes.end(), generatedClasses->begin(), generatedClasses->end());
}

} // namespace ClassLogic

namespace ClassGeneratorLogic {

tl::expected<void, Foundation::Error> Initialize::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const LogicDependencies& deps = logicDependencies(context);
    // A filled generator is left alone, so content that arrives later in the run does not replace
    // what it holds.
    if (deps.classGenerator->isInitialized()) return {};
    deps.classGenerator->initialize(LogicSupport::appState(context)->mivell.remoteContents().resources);
    return {};
}

} // namespace ClassGeneratorLogic
