/*
 * Checks how course progress becomes a grid of circles and how a text field shares its width with
 * the clear button. A progress model gives the zero-based current class and the total; the tests
 * read the cell models back to see which circles are filled, focused or empty. On a model change
 * they compare the recorded collection view updates, which shows how little is reloaded. A picture
 * comparison covers the drawn result.
 */
#include "App/Shared/Components/CourseProgressView.hpp"
#include "App/Shared/Components/CustomizableTextField.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"

#include <gtest/gtest.h>

using namespace Components;

using Type = CircleCellViewModel::CircleType;
using Kind = UIKit::UICollectionViewUpdate::Kind;

namespace {

std::shared_ptr<CourseProgressView> progress(std::optional<CourseProgressViewModel> vm) {
    auto view = Sardel::makeView<CourseProgressView>(UIKit::CGRect{0, 0, 73, 75});
    view->setModel(vm);
    view->layoutIfNeeded();
    return view;
}

// Reads the circles in order. A missing cell or one without a model gives an empty entry, so the
// list keeps its length and positions.
std::vector<std::optional<Type>> types(CourseProgressView& view) {
    std::vector<std::optional<Type>> out;
    auto& circles = *view.circles();
    for (long i = 0; i < circles.numberOfItems(0); ++i) {
        auto cell = std::dynamic_pointer_cast<CircleCell>(circles.cellForItem({0, i}));
        out.push_back(cell && cell->model() ? std::optional(cell->model()->type) : std::nullopt);
    }
    return out;
}

} // namespace

TEST(CourseProgressView, DrawsDoneCurrentAndComingClasses) {
    auto view = progress(CourseProgressViewModel{2, 5});
    // An inset of 3 on each side leaves 73 - 6 = 67 by 75 - 6 = 69.
    EXPECT_EQ(view->circles()->frame(), (UIKit::CGRect{3, 3, 67, 69}));
    EXPECT_EQ(types(*view), (std::vector<std::optional<Type>>{Type::filled, Type::filled, Type::focused, Type::empty,
                                                              Type::empty}));
    auto focused = view->circles()->cellForItem({0, 2});
    focused->layoutIfNeeded();
    auto content = focused->contentView();
    EXPECT_EQ(content->frame().size, (UIKit::CGSize{13, 13}));
    EXPECT_EQ(content->layer().borderWidth, 3);
    // Half of 13, which turns the square into a full circle.
    EXPECT_EQ(content->layer().cornerRadius, 6.5);
    auto coming = view->circles()->cellForItem({0, 4});
    coming->layoutIfNeeded();
    EXPECT_EQ(coming->contentView()->frame(), (UIKit::CGRect{0, 0, 10, 10}));
    EXPECT_EQ(coming->contentView()->layer().borderWidth, 1);
    EXPECT_EQ(coming->contentView()->backgroundColor(), UIKit::UIColor::clear());
    EXPECT_FALSE(focused->clipsToBounds());

    // Index 5 lies past the last circle, 4, so none is focused.
    auto done = progress(CourseProgressViewModel{5, 5});
    EXPECT_EQ(types(*done), (std::vector<std::optional<Type>>(5, Type::filled)));
}

TEST(CourseProgressView, ReloadsOnlyTheCirclesBetweenTheOldAndTheNewClass) {
    struct Case {
        CourseProgressViewModel from, to;
        std::vector<UIKit::UICollectionViewUpdate> updates;
    };
    const auto items = [](std::vector<UIKit::IndexPath> paths) {
        return std::vector<UIKit::UICollectionViewUpdate>{{Kind::reloadItems, std::move(paths), false}};
    };
    // Only circles that exist may be reloaded, from the lower index to the higher. From 2 to 3 of
    // 5 that is both 2 and 3; from 4 to 0 of 2 the range is cut to 0 and 1; from 4 to 5 of 5 only
    // 4 is left; from 5 to 6 nothing is. A new total changes the number of items, so everything is
    // reloaded.
    for (const auto& c : std::vector<Case>{
             {{2, 5}, {3, 5}, items({{0, 2}, {0, 3}})},
             {{4, 2}, {0, 2}, items({{0, 0}, {0, 1}})},
             {{4, 5}, {5, 5}, items({{0, 4}})},
             {{5, 5}, {6, 5}, {}},
             {{2, 5}, {2, 5}, {}},
             {{2, 5}, {2, 6}, {{Kind::reloadData, {}, false}}},
         }) {
        auto view = progress(c.from);
        view->circles()->clearRecordedUpdates();
        view->setModel(c.to);
        EXPECT_EQ(view->circles()->recordedUpdates(), c.updates)
            << c.from.currentClassIndex << "/" << c.from.totalNumberOfClasses << " -> " << c.to.currentClassIndex << "/"
            << c.to.totalNumberOfClasses;
    }
    auto moved = progress(CourseProgressViewModel{2, 5});
    moved->setModel(CourseProgressViewModel{3, 5});
    moved->layoutIfNeeded();
    EXPECT_EQ(types(*moved), (std::vector<std::optional<Type>>{Type::filled, Type::filled, Type::filled, Type::focused,
                                                               Type::empty}));

    auto none = progress(std::nullopt);
    EXPECT_EQ(none->circles()->numberOfItems(0), 0);
    none->circles()->clearRecordedUpdates();
    none->setModel(std::nullopt);
    EXPECT_TRUE(none->circles()->recordedUpdates().empty());
    // Going from no model to one changes the number of circles from 0 to 3, hence the full reload.
    none->setModel(CourseProgressViewModel{0, 3});
    EXPECT_EQ(none->circles()->recordedUpdates(), (std::vector<UIKit::UICollectionViewUpdate>{{Kind::reloadData, {}, false}}));
}

TEST(CustomizableTextField, InsetsItsTextAndLeavesRoomForTheClearButton) {
    CustomizableTextField field(UIKit::CGRect{0, 0, 200, 40});
    const UIKit::CGRect bounds{0, 0, 200, 40};
    EXPECT_EQ(field.textRect(bounds), bounds);
    const double clear = field.clearButtonRect(bounds).size.width;
    // Even without insets, editing leaves the button's width and a gap of 10 free on the right.
    EXPECT_EQ(field.editingRect(bounds), (UIKit::CGRect{0, 0, 200 - clear - 10, 40}));
    field.textInsets = UIKit::UIEdgeInsets{8, 16, 8, 16};
    EXPECT_EQ(field.textRect(bounds), (UIKit::CGRect{16, 8, 168, 24}));
    // The right inset of 50 isn't added to the button's room: only the left 16, the button and the
    // gap of 10 are taken from the width.
    field.editingInsets = UIKit::UIEdgeInsets{8, 16, 8, 50};
    EXPECT_EQ(field.editingRect(bounds), (UIKit::CGRect{16, 8, 200 - (16 + clear + 10), 24}))
        << "the right inset gives way to the clear button";
}

TEST(CourseProgressView, MatchesItsReferencePicture) {
    auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 180, 85});
    host->setBackgroundColor(UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1));
    // The views span x 5 to 78 and 95 to 168, so they don't overlap within the 180 of the host.
    for (auto [x, vm] : std::initializer_list<std::pair<double, CourseProgressViewModel>>{{5, {2, 5}}, {95, {9, 12}}}) {
        auto view = Sardel::makeView<CourseProgressView>(UIKit::CGRect{x, 5, 73, 75});
        view->setModel(vm);
        host->addSubview(view);
    }
    expectMatchesReference(*host, "course-progress");
}
