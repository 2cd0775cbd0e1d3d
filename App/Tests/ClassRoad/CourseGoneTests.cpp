// A current course whose focus has left the downloaded content, through a
// real store: home still shows, its card and the course picker offer the
// other courses, and a new course goes on as usual.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListVM.hpp"
#include "App/UI/Home/HomeVM.hpp"

using namespace ClassRoadTests;

TEST(CourseGone, HomeAndThePickerLeadToAnotherCourse) {
    const auto ids = focusIds();
    const Models::ContentID gone = ids[0], next = ids[1];
    AppResourceContainer content = sampleContent();
    content.focuses.erase(gone);
    AppState initial = readyState(content);
    startCourse(initial, gone, 3);
    initial.mivell.remoteConfiguration().remoteConfiguration = AppFixtures::remoteSettings();
    Road road(initial, 7, at(12));

    // The day's class comes from a focus the content has.
    road.run(ClassLogic::GenerateDailyClassIfNeeded());
    ASSERT_TRUE(road.courses().dailyClass);
    EXPECT_TRUE(content.focuses.contains(road.courses().dailyClass->zaveClass.focusId));

    // Home is not blank: the course shows where it stands, without a name.
    auto home = HomeVM::make(&road.state(), {true});
    ASSERT_TRUE(home);
    EXPECT_EQ(home->yourCourseCellVM.focusName, "");
    EXPECT_EQ(home->yourCourseCellVM.currentClassIndex, 3);

    // Its card opens the course picker rather than details that cannot show.
    road.run(ClassDetailsLogic::GoToCourseClass());
    auto nav = road.navigations();
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].kind, "show");
    EXPECT_EQ(nav[0].id, "coursePicker");

    // The picker offers every course of the content, none of them as active.
    auto list = CoursePicker::CoursePickerListVM::make(&road.state(), {true});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->courses.size(), content.focuses.size());
    for (const auto& card : list->courses)
        EXPECT_TRUE(std::holds_alternative<CoursePicker::CoursePickerCardVM::Course>(card));

    // Starting one needs no confirmation to leave the lost course.
    road.forget();
    road.run(CoursePickerLogic::ShowPickerConfirmation(
        content.focuses.at(next),
        std::make_shared<const CoursePickerLogic::StartNewCourse>(next, Models::ClassDuration::m30)));
    EXPECT_EQ(road.courses().currentCourseFocusId, next);
    ASSERT_EQ(road.course(next).classes.size(), 1u);
    home = HomeVM::make(&road.state(), {true});
    ASSERT_TRUE(home);
    EXPECT_EQ(home->yourCourseCellVM.focusName, content.focuses.at(next).appDefined.name);
    road.forget();
    road.run(ClassDetailsLogic::GoToCourseClass());
    nav = road.navigations();
    ASSERT_FALSE(nav.empty());
    EXPECT_EQ(nav.back().id, "classDetails");
}
