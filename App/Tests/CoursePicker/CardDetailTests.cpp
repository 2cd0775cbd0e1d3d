/*
 * Checks the card that shows a course in detail: its layout, the taps that close it, the ids that
 * pair it with the course list, and the closing animation. Most tests build the controller through
 * the route factory, present it on a fixture phone, and then read frames or look at the actions
 * that were sent. The last one opens and closes it through the picker's routes, because it needs
 * the list beneath. Animation time moves only when a test advances the driver, which makes checks
 * in the middle of an animation repeatable.
 */
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Tests/CoursePicker/CoursePickerFixtures.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

#include "Platform/Prestal/Prestal.hpp"

#include <gtest/gtest.h>

using namespace CoursePicker;
namespace F = CoursePickerFixtures;

namespace {

// The inset is the distance from the bottom of the screen to the bottom of the close button. An
// empty description keeps the fixture's own text. The context travels in a std::any, so it has to
// be exactly the type the route factory expects.
std::shared_ptr<CardDetailVC> present(F::Phone& phone, double inset, const std::string& description = "",
                                      const std::string& name = "Calm Mind") {
    auto focus = F::focus("calm", name);
    if (!description.empty()) focus.appDefined.description = description;
    auto controller = std::static_pointer_cast<CardDetailVC>(
        CoursePickerRoutes::makeCardDetail(phone.store, std::any(CoursePickerLogic::CardDetailContext{focus, 2, inset})));
    controller->setConnected(true); // The route table that presents it connects it.
    phone.present(controller);
    return controller;
}

} // namespace

// The expected widths fit the screen width less 80, but not below 290: 375 gives 295 and 414 gives
// 334, while 320 would give 240 and gets 290.
TEST(CardDetail, CardGeometryFollowsTheScreenWidth) {
    struct Case {
        double screenWidth, cardWidth;
    };
    for (auto [screenWidth, cardWidth] : std::initializer_list<Case>{{320, 290}, {375, 295}, {414, 334}}) {
        F::Phone phone(F::state(), {screenWidth, 812});
        auto view = present(phone, 120)->modellableView();
        const auto card = view->backgroundImageView()->frame();
        // The constant is width divided by height, so a card 295 wide is about 455.9 high.
        const double height = cardWidth / 0.647058824;
        EXPECT_DOUBLE_EQ(card.size.width, cardWidth) << screenWidth;
        EXPECT_NEAR(card.size.height, height, 1e-9) << screenWidth;
        EXPECT_NEAR(card.origin.x, (screenWidth - cardWidth) / 2, 1e-9);
        EXPECT_NEAR(card.origin.y, (812 - height) / 2, 1e-9);
        EXPECT_NEAR(view->backgroundImageView()->layer().cornerRadius, cardWidth * 0.077272727, 1e-9);
        // The blur lies inside the card and is measured in the card's own coordinates, hence the
        // zero origin.
        EXPECT_EQ(view->blurBackground()->frame(), (UIKit::CGRect{0, 0, card.size.width, card.size.height}));
        const auto done = view->closeButton()->frame();
        // With an inset of 120 on a screen 812 high the button ends at 692, and being 35 high it
        // starts at 657.
        EXPECT_DOUBLE_EQ(done.origin.y + done.size.height, 812 - 120) << "where the read-more button was";
        EXPECT_EQ(done.size.height, 35);
        EXPECT_NEAR(done.origin.x + done.size.width / 2, screenWidth / 2, 1e-9);
        const auto title = view->titleLabel()->frame();
        const auto text = view->descriptionLabel()->frame();
        const double u = 0.05 * height;
        // Title and text are centred as one block with a twentieth of the card height as spacing,
        // but the title never starts higher than that spacing. On a card 455.9 high, u is about
        // 22.8; a title of 60 and a text of 100 would put the title at about 125.2.
        EXPECT_NEAR(title.origin.y, std::max(u, (height - title.size.height - text.size.height - 2 * u) / 2), 1e-9);
        EXPECT_NEAR(text.origin.y, title.origin.y + title.size.height + u, 1e-9);
        // There is one reference picture, taken at this width, so the other widths are checked by
        // numbers alone.
        if (screenWidth == 375) ScreenHarness::expectPicture(*phone.driver, "card-detail.png");
    }
}

// The long text makes the centred position smaller than the minimum, so the title has to rest on
// the minimum. The second half counts the closing actions.
TEST(CardDetail, ALongTextStartsAtOneTwentiethAndEveryTapCloses) {
    F::Phone phone;
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "Every class of this course goes a little further than the one before. ";
    auto view = present(phone, 40, longText, "Calm Mind for the Long Evenings of the Whole Winter Season")->modellableView();
    EXPECT_NEAR(view->titleLabel()->frame().origin.y, 0.05 * view->backgroundImageView()->frame().size.height, 1e-9);
    EXPECT_EQ(view->closeButton()->frame().origin.y + 35, 812 - 40);
    std::size_t expected = 0;
    // A tap only sends the action and does not take the card down here, so the same card serves
    // for all the targets, and the expected count grows by one with each tap.
    for (const auto& target : {std::string("cardDetail.done"), std::string("cardDetail.card"), std::string("cardDetail.title")}) {
        EXPECT_TRUE(phone.driver->tap(target)) << target;
        EXPECT_EQ(phone.sent<CoursePickerLogic::HideCardDetailView>(++expected).size(), expected) << target;
    }
    // This point is outside the card, which on this screen starts 40 from the left and about 178
    // from the top.
    phone.driver->tap(UIKit::CGPoint{10, 10});
    EXPECT_EQ(phone.sent<CoursePickerLogic::HideCardDetailView>(++expected).size(), expected) << "the backdrop";
}

// Calls the transition delegate directly, without presenting anything, to see which ids it assigns
// for a given other screen.
TEST(CardDetail, TheCardPairsWithTheCallersCardByTheOtherScreen) {
    F::Phone phone;
    auto controller = std::static_pointer_cast<CardDetailVC>(CoursePickerRoutes::makeCardDetail(
        phone.store, std::any(CoursePickerLogic::CardDetailContext{F::focus("calm", "Calm Mind"), 1, 40})));
    auto view = controller->modellableView();
    auto delegate = Prestal::delegate(*controller);
    ASSERT_TRUE(delegate && Prestal::isEnabled(*controller));
    // The unrelated screen comes first, while the views are still untouched. After the picker's
    // turn the ids would already be set, and an empty id would prove nothing.
    delegate->prepare(std::make_shared<UIKit::UIViewController>(), controller, Prestal::TransitionKind::forward);
    EXPECT_EQ(Prestal::id(*view->backgroundImageView()), "") << "no ids for another screen";
    delegate->prepare(CoursePickerRoutes::makeCoursePicker(phone.store), controller, Prestal::TransitionKind::forward);
    EXPECT_EQ(Prestal::id(*view->backgroundImageView()), "prestal.course_card");
    EXPECT_EQ(Prestal::id(*view->closeButton()), "prestal.read_more_button");
    EXPECT_EQ(Prestal::modifiers(*view->closeButton()), (std::vector<Prestal::Modifier>{Prestal::Fade{}}));
}

// Opens the detail, lets the opening finish, then closes it and looks at two moments: 0.15 seconds
// in, with the animation running, and 0.31 seconds in, when it is over.
TEST(CardDetail, ClosingDrawsTheCardGoingBackToItsCardWhileTheScreenFades) {
    F::Phone phone;
    auto picker = CoursePickerRoutes::makeCoursePicker(phone.store);
    phone.present(picker);
    auto list = picker->listViewController()->modellableView();
    // As the app shows it: through the picker's route, with its transition.
    Sardel::RoutableWithConfiguration& routes = *picker;
    ASSERT_TRUE(routes.show(routeId(Screen::cardDetail), "", true,
                            std::any(CoursePickerLogic::CardDetailContext{F::focus("flow", "Morning Flow"), 1, 80}),
                            {}));
    auto detail = std::dynamic_pointer_cast<CardDetailVC>(picker->presentedViewController());
    ASSERT_TRUE(detail);
    // Lets the opening animation run out, so that the frames measured below are the final ones.
    phone.driver->advance(0.4);
    phone.runner->settle();
    auto cell = list->coursesCollectionView()->cellForItem({0, 0});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->isHidden()) << "under the detail";
    auto card = detail->modellableView()->backgroundImageView();
    // Converts a frame from its superview to window coordinates. The cell and the card live in
    // different screens, so their own frames could not be compared.
    auto inWindow = [](const UIKit::UIView& view) { return view.superview()->convert(view.frame(), nullptr); };
    const auto cellFrame = inWindow(*cell);
    const auto cardFrame = inWindow(*card);
    // The halfway check below needs a width at least 5 away from both ends, so the two frames have
    // to differ clearly.
    ASSERT_GT(cardFrame.width(), cellFrame.width() + 20);

    bool closed = false;
    ASSERT_TRUE(detail->hide(routeId(Screen::cardDetail), "", true, {}, false, [&] { closed = true; }));
    // Keeps the view reachable: its controller leaves the tree at once, while the view goes on
    // being drawn until the animation ends.
    auto leaving = detail->view();
    EXPECT_FALSE(picker->presentedViewController()) << "the screen has left the tree at once";
    EXPECT_FALSE(cell->isHidden()) << "its card waits beneath";
    phone.driver->advance(0.15);
    EXPECT_TRUE(leaving->window()) << "its picture is still drawn";
    EXPECT_GT(leaving->alpha(), 0.1);
    EXPECT_LT(leaving->alpha(), 0.9);
    const auto halfway = inWindow(*card);
    EXPECT_LT(halfway.width(), cardFrame.width() - 5);
    EXPECT_GT(halfway.width(), cellFrame.width() + 5);
    EXPECT_FALSE(closed);

    // Brings the total to 0.31 seconds. The view has then left the window, its transform and alpha
    // are back to normal, and the completion has run, which it had not at 0.15 seconds.
    phone.driver->advance(0.16);
    EXPECT_FALSE(leaving->window());
    EXPECT_TRUE(card->transform().isIdentity());
    EXPECT_EQ(leaving->alpha(), 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Prestal::id(*cell).empty()) << "the list's ids are cleared once it is over";
}
