// The course card's derived texts and badge, and the birth-year wheel.
#include "App/Tests/OnboardingScreens/OnboardingScreensSupport.hpp"

using namespace OnboardingScreensTests;
using CoursePicker::CoursePickerCardVM;
using CoursePicker::CoursePickerProgressVM;

// Each case pairs one kind of card with a level. The expected titles add a Roman numeral from
// level 2 on. The expected pictures fit an index of (level - 1) % 3: level 3 gives 2, the third
// picture, while levels 4 and 7 both give 0, the first.
TEST(CoursePickerCard, TitlesPicturesAndBadgesFollowTheKindAndLevel) {
    auto course = focus("calm", "Calm Mornings");
    course.appDefined.images = {*Foundation::URL::string("https://cdn.example/1.jpg"),
                                *Foundation::URL::string("https://cdn.example/2.jpg"),
                                *Foundation::URL::string("https://cdn.example/3.jpg")};
    using Name = Backend::Settings::CourseUIName;
    struct Case {
        CoursePickerCardVM::CardType type;
        Name wording;
        const char* title;
        const char* image;
        // No value means the card has no badge at all, which is not the same as a badge with an
        // empty title.
        std::optional<std::string> badge;
    };
    const std::vector<Case> cases{
        {CoursePickerCardVM::Course{course, 1}, Name::course, "Calm Mornings", "https://cdn.example/1.jpg", std::nullopt},
        {CoursePickerCardVM::Course{course, 4}, Name::course, "Calm Mornings IV", "https://cdn.example/1.jpg", std::nullopt},
        {CoursePickerCardVM::ActiveCourse{course, 2, 0.5}, Name::course, "Calm Mornings II", "https://cdn.example/2.jpg",
         "Your Course"},
        {CoursePickerCardVM::ActiveCourse{course, 1, 0.5}, Name::challenge, "Calm Mornings", "https://cdn.example/1.jpg",
         "Your Challenge"},
        {CoursePickerCardVM::StartedCourse{course, 3, 0.2}, Name::challenge, "Calm Mornings III", "https://cdn.example/3.jpg",
         "Started"},
        {CoursePickerCardVM::CompletedCourse{course, 7}, Name::course, "Calm Mornings VII", "https://cdn.example/1.jpg",
         "Completed"},
    };
    // Every case is checked twice, first on the view model's texts and then on a real card view
    // laid out with that model.
    for (const auto& c : cases) {
        CoursePickerCardVM vm{c.type, c.wording};
        EXPECT_EQ(vm.title(), c.title);
        // This has to be an ASSERT because the next line dereferences the URL.
        ASSERT_TRUE(vm.imageURL());
        EXPECT_EQ(vm.imageURL()->absoluteString(), c.image) << c.title;
        auto badge = vm.progressVM();
        EXPECT_EQ(badge ? std::optional(badge->title()) : std::nullopt, c.badge) << c.title;
        auto card = Sardel::makeView<CoursePicker::CoursePickerCardView>();
        card->setFrame({0, 0, 220, 340});
        card->setModel(vm);
        card->layoutIfNeeded();
        EXPECT_EQ(card->completedOverlay()->alpha(), std::holds_alternative<CoursePickerCardVM::CompletedCourse>(c.type) ? 1 : 0);
        // A completed course shows both the overlay and a badge, while a plain course shows
        // neither. The wording changes only the active badge: a started challenge still reads
        // "Started".
        EXPECT_EQ(card->progressIndicatorView()->alpha(), c.badge ? 1 : 0) << c.title;
    }
    EXPECT_EQ(CoursePickerCardVM({CoursePickerCardVM::Course{course, 1}}).descriptionText(false), "Short Calm Mornings");
    EXPECT_EQ(CoursePickerCardVM({CoursePickerCardVM::Course{course, 1}}).descriptionText(true), "Long description of Calm Mornings");
    // Equal kind, focus and level, different progress: not equal.
    EXPECT_NE(CoursePickerCardVM({CoursePickerCardVM::ActiveCourse{course, 1, 0.5}}),
              CoursePickerCardVM({CoursePickerCardVM::ActiveCourse{course, 1, 0.6}}));
    // No images are set on this course, so the card must answer with no URL instead of picking
    // from an empty list.
    auto bare = focus("bare", "Bare");
    EXPECT_FALSE(CoursePickerCardVM({CoursePickerCardVM::Course{bare, 1}}).imageURL());
}

TEST(BirthYearWheel, SelectsTheYearReportsRowsAndEnablesConfirm) {
    using OnboardingCells::OnboardingBirthYearPickerCell;
    using OnboardingCells::OnboardingBirthYearPickerCellVM;
    // The current year is passed in, so the number of rows does not change with the date on which
    // the test runs.
    const auto years = OnboardingBirthYearPickerCellVM::birthYearOptions(2026);
    auto cell = OnboardingCells::makeChatCell<OnboardingBirthYearPickerCell>(
        UIKit::CGRect{0, 0, 375, OnboardingBirthYearPickerCell::cellHeight});
    auto& picker = *cell->picker();
    cell->setModel(OnboardingBirthYearPickerCellVM{years, std::nullopt});
    // The last row stands for "no year", after the real years that begin at 1900. Row 90 is
    // therefore 1990, and the last row is reported as an empty value.
    EXPECT_EQ(picker.selectedRow(0), long(years.size()) - 1) << "Not set";
    EXPECT_FALSE(cell->actionButton()->isEnabled());
    std::vector<std::optional<std::int64_t>> reported;
    cell->didChangePickerSelection = [&](std::optional<std::int64_t> year) { reported.push_back(year); };
    cell->didSelectRow(picker, 90, 0);
    cell->didSelectRow(picker, long(years.size()) - 1, 0);
    EXPECT_EQ(reported, (std::vector<std::optional<std::int64_t>>{1990, std::nullopt}));

    cell->setModel(OnboardingBirthYearPickerCellVM{years, 1990});
    EXPECT_EQ(picker.selectedRow(0), 90);
    EXPECT_TRUE(cell->actionButton()->isEnabled());
    // Row 10 differs from row 90 of the model's year, so the next check can tell a wheel left
    // alone from one set again.
    picker.selectRow(10, 0, false);  // the user turns the wheel
    cell->setModel(OnboardingBirthYearPickerCellVM{years, 1990});
    EXPECT_EQ(picker.selectedRow(0), 10) << "the same year again leaves the wheel alone";
    // 1850 lies before the first year on the wheel, and the selection stops at row 0.
    cell->setModel(OnboardingBirthYearPickerCellVM{years, 1850});
    EXPECT_EQ(picker.selectedRow(0), 0);

    int taps = 0;
    // The first tap comes while no closure is set and must simply do nothing. Only the second is
    // counted, hence one tap.
    cell->actionButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    cell->didTapActionButton = [&] { ++taps; };
    cell->actionButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    EXPECT_EQ(taps, 1);
}
