/*
 * Checks the parts of class details that need no running screen: the model made from an app state,
 * the arithmetic of the shrinking header, and the banner's texts. The model tests put a class type
 * into the state with showing(), pass the same type to ClassDetailsVM::make, and then remove one
 * input after another to see that no model comes back. The header and banner tests call their
 * functions directly with fixed numbers. Most cases sit in small tables, so a new one is a new
 * row.
 */
#include "App/Tests/ClassDetailsScreens/ClassDetailsFixtures.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsHeader.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVM.hpp"
#include "Platform/Foundation/System/Bundle.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ClassDetailsFixtures;
using ClassType = UIState::ClassDetailState::ClassType;
using CourseUIName = Backend::Settings::CourseUIName;

namespace {
std::vector<std::string> poseIds(const ClassDetailsVM& vm) {
    std::vector<std::string> ids;
    for (const auto& p : vm.poses) ids.push_back(p.id.rawValue);
    return ids;
}
} // namespace

// The class lists s1 (p1, p2), an unknown s-gone and s2 (p2, p-gone, p3, p1). Walking them in
// order and keeping first appearances gives p1, p2, p3. The duration is the sum of the sequences
// that were found, 600 + 270 = 870 s, and not a sum over the poses.
TEST(ClassDetailsModel, PosesOnceInOrderOfFirstAppearanceAndTheLengthOfTheFoundSequences) {
    const auto daily = zaveClass("Sunrise", {"s1", "s-gone", "s2"});
    auto state = showing(ClassType::daily(daily));
    auto vm = ClassDetailsVM::make(&state, {ClassType::daily(daily)});
    ASSERT_TRUE(vm);
    EXPECT_EQ(poseIds(*vm), (std::vector<std::string>{"p1", "p2", "p3"})) << "p-gone has no resource, s-gone adds nothing";
    EXPECT_DOUBLE_EQ(vm->duration, 870);
    EXPECT_EQ(vm->lengthText(), "15'");
    EXPECT_EQ(vm->focusName, "Calm Mornings");
    EXPECT_EQ(vm->currentClassIndex, 0);
    EXPECT_EQ(vm->totalNumberOfClasses, 14);
    EXPECT_EQ(vm->courseUiName, CourseUIName::course);
    EXPECT_EQ(vm->zaveClass, daily);

    // A class without sequences still gives a model. Its duration is 0 s, which reads as one
    // minute.
    const auto empty = zaveClass("Empty", {});
    state = showing(ClassType::free(empty));
    vm = ClassDetailsVM::make(&state, {ClassType::free(empty)});
    ASSERT_TRUE(vm);
    EXPECT_TRUE(vm->poses.empty());
    EXPECT_EQ(vm->lengthText(), "1'");
}

TEST(ClassDetailsModel, LengthIsWholeMinutesPlusOne) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are cut to whole minutes before one is added, not rounded: 870 s is 14 + 1, 59 s is
    // 0 + 1, and a full minute already counts, so 60 s is 1 + 1 and 900 s is 15 + 1. Beyond an
    // hour the minutes simply go on: 3720 s is 62 + 1.
    for (const auto& c : std::initializer_list<Case>{{870, "15'"}, {900, "16'"}, {3720, "63'"}, {0, "1'"}, {59, "1'"}, {60, "2'"}})
        EXPECT_EQ(ClassDetailsVM::lengthText(c.seconds), c.text) << c.seconds;
}

TEST(ClassDetailsModel, CourseClassAtItsProgressAndNoModelWithoutItsInputs) {
    // Progress 1 picks the second of the three started classes, as the index counts from zero.
    auto state = showing(ClassType::course(), ClassDetailsFixtures::state(1));
    auto vm = ClassDetailsVM::make(&state, {ClassType::course()});
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->zaveClass.name, "Course 2");
    EXPECT_EQ(vm->currentClassIndex, 1);

    state.mivell.remoteConfiguration().remoteConfiguration = settings(true);
    EXPECT_EQ(ClassDetailsVM::make(&state, {ClassType::course()})->courseUiName, CourseUIName::challenge);
    state.mivell.remoteConfiguration().remoteConfiguration.reset();
    EXPECT_EQ(ClassDetailsVM::make(&state, {ClassType::course()})->courseUiName, CourseUIName::course)
        << "without remote settings courses keep their name";

    EXPECT_FALSE(ClassDetailsVM::make(nullptr, {ClassType::course()}));
    struct Case {
        const char* label;
        std::function<void(AppState&)> change;
    };
    // Each row takes away one input that the model depends on. Progress 3 is one past the last
    // index, 2, so there is no class to show even though the course itself is there.
    for (const auto& c : std::initializer_list<Case>{
             {"no class type", [](AppState& s) { s.uiState.classDetail.currentClassType.reset(); }},
             {"progress equal to the generated classes",
              [](AppState& s) { s.userData.courses.mutate().startedCourses.wrappedValue.at("calm").progress = 3; }},
             {"no current course", [](AppState& s) { s.userData.courses.mutate().currentCourseFocusId.reset(); }},
             {"no started course", [](AppState& s) { s.userData.courses.mutate().startedCourses.wrappedValue.clear(); }},
             {"focus missing", [](AppState& s) { s.mivell.remoteContents().resources.focuses.clear(); }}}) {
        // A fresh state for each row, so that a failure can be put down to its one change.
        auto broken = showing(ClassType::course());
        c.change(broken);
        EXPECT_FALSE(ClassDetailsVM::make(&broken, {ClassType::course()})) << c.label;
    }
}

TEST(ClassDetailsModel, StartTellsThePlayerTheClassType) {
    const auto c = zaveClass("X", {});
    EXPECT_EQ(playerClassType(ClassType::daily(c)), Models::ClassType::daily);
    EXPECT_EQ(playerClassType(ClassType::free(c)), Models::ClassType::free);
    EXPECT_EQ(playerClassType(ClassType::course()), Models::ClassType::course);
}

TEST(ClassDetailsHeaderLayout, FrameAndPercentageFollowTheScroll) {
    struct Case {
        double offset;
        double y;        // for y0 = 0
        double extra;    // height beyond the status bar
        double percentage;
    };
    // The header follows the offset, so y equals it. Its height is inset + 240 less the offset,
    // down to inset + 150: offset 45 leaves 195, and both 90 and 300 leave 150. A pull of 100 adds
    // 40. The percentage is offset / 240, stopped at 1: 45 / 240 = 0.1875, while 300 would give
    // 1.25. A pull uses another scale, -1/7 for -100. The inset changes the height alone.
    for (double inset : {0.0, 20.0, 47.0})
        for (const auto& c : std::initializer_list<Case>{{-100, -100, 280, -1.0 / 7},
                                                        {0, 0, 240, 0},
                                                        {45, 45, 195, 0.1875},
                                                        {90, 90, 150, 0.375},
                                                        {300, 300, 150, 1}}) {
            const auto frame = ClassDetailsCollectionLayout::headerFrame({0, 0, 375, inset + 240}, c.offset, inset);
            EXPECT_DOUBLE_EQ(frame.origin.y, c.y) << "offset " << c.offset << " inset " << inset;
            EXPECT_DOUBLE_EQ(frame.height(), inset + c.extra) << "offset " << c.offset << " inset " << inset;
            EXPECT_DOUBLE_EQ(frame.width(), 375);
            EXPECT_NEAR(ClassDetailsHeader::transitionPercentage(c.offset), c.percentage, 1e-12) << c.offset;
        }
}

TEST(ClassDetailsHeaderLayout, AttributesDifferByTheOffsetAlone) {
    ClassDetailsLayoutAttributes a, b;
    a.frame = b.frame = {0, 0, 10, 10};
    EXPECT_TRUE(a.isEqual(b));
    b.deltaY = 3;
    EXPECT_FALSE(a.isEqual(b));
    // The copy comes back as the base type. The cast proves that it is still the derived one, so
    // deltaY is not lost on the way.
    auto copy = std::dynamic_pointer_cast<ClassDetailsLayoutAttributes>(b.copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->deltaY, 3);
    UIKit::UICollectionViewLayoutAttributes plain;
    EXPECT_FALSE(a.isEqual(plain));
}

TEST(ClassDetailsBanner, TextsByClassType) {
    // The banner's words are looked up in the main bundle, so the app's bundle has to be set
    // before any text is asked for.
    Foundation::Bundle::setMain(Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR));
    const auto c = zaveClass("Sunrise Stretch", {});
    struct Case {
        ClassType type;
        CourseUIName naming;
        const char* caption;
        const char* title;
    };
    // A daily class shows its own name, a free one "Preview" whatever it is called. For a course
    // the focus name is the caption and the index 2 is shown as 3, after "Class" or "Day"
    // depending on the naming.
    for (const auto& k : std::initializer_list<Case>{{ClassType::daily(c), CourseUIName::course, "Daily Class", "Sunrise Stretch"},
                                                    {ClassType::free(c), CourseUIName::challenge, "Free Class", "Preview"},
                                                    {ClassType::course(), CourseUIName::course, "Calm Mornings", "Class 3"},
                                                    {ClassType::course(), CourseUIName::challenge, "Calm Mornings", "Day 3"}}) {
        ClassDetailsTopBannerVM vm{0, k.type, c, "Calm Mornings", 2, 14, k.naming};
        EXPECT_EQ(vm.caption(), k.caption);
        EXPECT_EQ(vm.title(), k.title);
    }
}
