/*
 * Checks several small UIKit helpers that have little in common: finding a window's top view
 * controller, rounding to screen pixels, visibility, edge insets, haptic feedback, copying updates
 * and weak references. The main screen and the list of recorded feedback are shared by the
 * process, so the tests that use them restore the scale or clear the list. The top controller test
 * also needs a Runner to move the clock that ends animated dismissals.
 */
#include "Mornel/Sources/UIKit/HapticFeedback.hpp"
#include "Mornel/Sources/UIKit/ScreenGeometry.hpp"
#include "Mornel/Sources/UIKit/Updatable.hpp"
#include "Mornel/Sources/UIKit/UIWindowExtensions.hpp"
#include "Mornel/Sources/UIKit/WeakReference.hpp"

#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace UIKit;
using Mornel::FloatingPointRoundingRule;

namespace {
std::shared_ptr<UIViewController> controller(const std::string& title) {
    auto c = std::make_shared<UIViewController>();
    c->setTitle(title);
    return c;
}
} // namespace

// The cases describe a walk from the root: a presented controller is followed first, then the top
// of a navigation stack, until neither is left. Children of other containers are not followed, and
// without a root the result is null.
TEST(TopViewController, FollowsPresentationAndNavigationStacks) {
    UIKit::Runner runner;  // drives the main clock of animated dismissals
    auto window = std::make_shared<UIWindow>();
    struct Case {
        const char* name;
        std::function<std::shared_ptr<UIViewController>()> arrange;  // sets up the window, gives the expected top
    };
    const std::vector<Case> cases{
        {"no root", [&]() -> std::shared_ptr<UIViewController> { return nullptr; }},
        {"a lone root",
         [&] {
             auto root = controller("root");
             window->setRootViewController(root);
             return root;
         }},
        {"a presented navigation stack",
         [&] {
             auto root = controller("root");
             window->setRootViewController(root);
             auto second = controller("second");
             auto navigation = UINavigationController::rootViewController(controller("first"));
             navigation->pushViewController(second, false);
             // The walk takes three steps here: root, the navigation controller presented over it,
             // then "second" at the top of its stack.
             root->present(navigation, false);
             return second;
         }},
        {"a controller presented over a stack's top",
         [&] {
             auto navigation = UINavigationController::rootViewController(controller("first"));
             window->setRootViewController(navigation);
             auto modal = controller("modal");
             navigation->topViewController()->present(modal, false);
             return modal;
         }},
        {"a controller presented by the navigation controller itself wins over its stack",
         [&] {
             auto navigation = UINavigationController::rootViewController(controller("first"));
             window->setRootViewController(navigation);
             auto sheet = controller("sheet");
             navigation->present(sheet, false);
             return sheet;
         }},
        {"a controller being dismissed is still followed",
         [&] {
             auto root = controller("root");
             window->setRootViewController(root);
             auto sheet = controller("sheet");
             root->present(sheet, false);
             // An animated dismissal waits for the runner's clock, so the sheet is still presented
             // while the check is made.
             root->dismiss(true);
             EXPECT_TRUE(sheet->isBeingDismissed());
             return sheet;
         }},
        {"an empty navigation controller is itself the top",
         [&] {
             auto empty = std::make_shared<UINavigationController>();
             window->setRootViewController(empty);
             return empty;
         }},
        {"other containers are not looked into",
         [&] {
             auto container = controller("container");
             container->addChild(controller("child"));
             window->setRootViewController(container);
             return container;
         }},
    };
    for (const auto& c : cases) {
        // All cases share one window, so the former root is removed before the next case is set
        // up.
        window->setRootViewController(nullptr);
        auto expected = c.arrange();
        EXPECT_EQ(Mornel::topViewController(*window), expected) << c.name;
        // This lets a running dismissal finish before the next case. It has to follow the check,
        // which needs the sheet still on its way out.
        runner.advance(UIViewController::transitionDuration);
    }
}

TEST(ScreenGeometry, RoundsToTheMainScreensPixels) {
    // The checks below are EXPECTs, which go on after a failure, so the line that restores the
    // scale is reached. A failed ASSERT would leave the test early and keep the changed scale for
    // later ones.
    CGFloat saved = UIScreen::main().scale();
    UIScreen::main().setScale(3);
    // Values are multiplied by the scale, rounded, and divided again: 10.2 * 3 is 30.6, which goes
    // up to 31 or down to 30, and 10.5 * 3 is 31.5, a tie that goes to the even 32.
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(10.2, FloatingPointRoundingRule::up), 31.0 / 3);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(10.2, FloatingPointRoundingRule::down), 10);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(10.5, FloatingPointRoundingRule::toNearestOrEven), 32.0 / 3);
    CGFloat value = -0.1;
    Mornel::retinaRound(value, FloatingPointRoundingRule::awayFromZero);
    EXPECT_DOUBLE_EQ(value, -1.0 / 3);
    UIScreen::main().setScale(2);
    // 1.25 is 2.5 pixels: the tie rule decides.
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(1.25, FloatingPointRoundingRule::toNearestOrEven), 1);
    EXPECT_DOUBLE_EQ(Mornel::retinaRounded(1.25, FloatingPointRoundingRule::toNearestOrAwayFromZero), 1.5);
    // At scale 2 the four values are 0.4, 0.6, 20.52 and 11.48 pixels, which round to 0, 1, 21 and
    // 11.
    CGRect rect(0.2, 0.3, 10.26, 5.74);
    Mornel::retinaRound(rect, FloatingPointRoundingRule::toNearestOrAwayFromZero);
    EXPECT_EQ(rect, CGRect(0, 0.5, 10.5, 5.5)) << "each value on its own, at the scale read at the call";
    UIScreen::main().setScale(saved);
}

TEST(ScreenGeometry, VisibilityIsTheNegationOfHidden) {
    UIView view;
    EXPECT_TRUE(Mornel::isVisible(view));
    Mornel::setVisible(view, false);
    EXPECT_TRUE(view.isHidden());
    EXPECT_FALSE(Mornel::isVisible(view));
    Mornel::setVisible(view, true);
    EXPECT_FALSE(view.isHidden());
}

// With two numbers the first is for left and right and the second for top and bottom. The struct
// lists top, left, bottom, right, so (4, 8) becomes 8, 4, 8, 4.
TEST(EdgeInsets, FromOneOrTwoNumbers) {
    EXPECT_EQ(Mornel::edgeInsets(4, 8), (UIEdgeInsets{8, 4, 8, 4}));
    EXPECT_EQ(Mornel::edgeInsets(3), (UIEdgeInsets{3, 3, 3, 3}));
}

TEST(HapticFeedback, PlaysOnSharedGeneratorsWithoutPreparing) {
    // Entries left over from earlier feedback would break the exact comparison of the list below.
    UIFeedbackGenerator::clearRecorded();
    Mornel::HapticFeedback::impact(Mornel::HapticFeedback::ImpactType::light);
    Mornel::HapticFeedback::impact(Mornel::HapticFeedback::ImpactType::heavy);
    Mornel::HapticFeedback::selection();
    Mornel::HapticFeedback::notification(Mornel::HapticFeedback::NotificationType::success);
    Mornel::HapticFeedback::notification(Mornel::HapticFeedback::NotificationType::error);
    using Kind = UIFeedbackGenerator::Record::Kind;
    EXPECT_EQ(UIFeedbackGenerator::recorded(), (std::vector<UIFeedbackGenerator::Record>{
                                                   {Kind::impact, "light", 1},
                                                   {Kind::impact, "heavy", 1},
                                                   {Kind::selection, "", 1},
                                                   {Kind::notification, "success", 1},
                                                   {Kind::notification, "error", 1},
                                               }));
    UIFeedbackGenerator::clearRecorded();
}

namespace {
struct Counter : Mornel::Updatable<Counter> {
    int value = 0;
};
// A type with its own `updated`, which update() goes through.
struct Audited : Mornel::Updatable<Audited> {
    int value = 0;
    int edits = 0;
    template <class Change>
    Audited updated(Change&& change) const {
        // The qualified name is needed: a plain updated() would call this method again without
        // end. The edit is counted on the copy, so the object itself stays unchanged.
        Audited copy = Mornel::Updatable<Audited>::updated(std::forward<Change>(change));
        ++copy.edits;
        return copy;
    }
};
} // namespace

TEST(Updatable, UpdatedCopiesAndUpdateChangesInPlace) {
    Counter counter;
    Counter changed = counter.updated([](Counter& c) { c.value = 5; });
    EXPECT_EQ(counter.value, 0);
    EXPECT_EQ(changed.value, 5);
    counter.update([](Counter& c) { c.value += 2; });
    EXPECT_EQ(counter.value, 2);

    Audited audited;
    audited.update([](Audited& a) { a.value = 1; });
    EXPECT_EQ(audited.value, 1);
    EXPECT_EQ(audited.edits, 1) << "update() goes through the type's own updated()";
}

TEST(WeakReference, ReadsNoneOnceTheObjectIsGone) {
    auto object = std::make_shared<int>(7);
    Mornel::WeakReference<int> reference(object);
    // The pointer returned by value() lives until the end of this statement, so it doesn't keep
    // the object alive past the reset below.
    EXPECT_EQ(reference.value(), object);
    object.reset();
    EXPECT_EQ(reference.value(), nullptr);
    EXPECT_EQ(Mornel::WeakReference<int>(nullptr).value(), nullptr);
}
