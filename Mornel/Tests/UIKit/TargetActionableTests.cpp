/*
 * Checks closures attached to controls and bar button items through on() and onTap(). A closure is
 * registered, an event set or a tap is sent by hand, and the recorded calls show which closures
 * ran. Weak pointers to captured values show when a closure is destroyed, either by a replacement
 * or along with its control. The last test drives the trampoline objects directly, without a
 * control in between.
 */
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <gtest/gtest.h>

using Events = UIKit::UIControl::Events;

namespace {
struct Button : UIKit::UIControl {
    std::string name = "button";
};
struct DoneItem : UIKit::UIBarButtonItem {};
} // namespace

TEST(TargetActionable, RegisteringAgainForTheSameEventsReplacesTheClosure) {
    auto button = std::make_shared<Button>();
    std::vector<std::string> calls;
    Mornel::on<Button>(button, Events::touchUpInside(), [&](auto) { calls.push_back("first"); });
    Mornel::on<Button>(button, Events::touchUpInside(), [&](auto) { calls.push_back("second"); });
    button->sendActions(Events::touchUpInside());
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_EQ(button->allTargets().size(), 1u) << "the replaced trampoline is no longer a target";
}

TEST(TargetActionable, DifferentEventSetsCoexist) {
    auto button = std::make_shared<Button>();
    std::vector<std::string> calls;
    Mornel::on<Button>(button, Events::touchUpInside(), [&](auto) { calls.push_back("up"); });
    // The event set acts as a key: the union differs from touchUpInside alone, so the first
    // closure stays. Sending touchUpInside overlaps both sets and runs both closures in the order
    // of registration, while touchDown overlaps the union alone.
    Mornel::on<Button>(button, Events::touchUpInside() | Events::touchDown(),
                       [&](auto) { calls.push_back("up or down"); });
    button->sendActions(Events::touchUpInside());
    EXPECT_EQ(calls, (std::vector<std::string>{"up", "up or down"}));
    calls.clear();
    button->sendActions(Events::touchDown());
    EXPECT_EQ(calls, (std::vector<std::string>{"up or down"}));
    calls.clear();
    button->sendActions(Events::valueChanged());
    EXPECT_TRUE(calls.empty());
}

TEST(TargetActionable, TheClosureReceivesThatVeryControlAsItsOwnType) {
    auto button = std::make_shared<Button>();
    button->name = "play";
    std::shared_ptr<Button> received;
    Mornel::on<Button>(button, Events::primaryActionTriggered(), [&](std::shared_ptr<Button> sender) {
        received = sender;
    });
    button->sendActions(Events::primaryActionTriggered());
    ASSERT_EQ(received, button);
    EXPECT_EQ(received->name, "play");
}

TEST(TargetActionable, ClosuresLiveAsLongAsTheControl) {
    auto button = std::make_shared<Button>();
    auto firstCapture = std::make_shared<int>(1);
    auto secondCapture = std::make_shared<int>(2);
    std::weak_ptr<int> first = firstCapture, second = secondCapture;
    Mornel::on<Button>(button, Events::touchUpInside(), [firstCapture](auto) {});
    Mornel::on<Button>(button, Events::touchUpInside(), [secondCapture](auto) {});
    // With the local owners gone, the copies captured by the closures are the last ones, so an
    // expired weak pointer means that its closure was destroyed.
    firstCapture.reset();
    secondCapture.reset();
    EXPECT_TRUE(first.expired()) << "a replaced closure is released";
    EXPECT_FALSE(second.expired()) << "the control keeps its closure";
    // This drops the last outside owner of the button. If the stored closure or its trampoline
    // held the control strongly, the two would keep each other alive and the next check would
    // fail.
    button.reset();
    EXPECT_TRUE(second.expired()) << "the closure goes with the control";
}

TEST(TapActionable, OnlyTheLastTapClosureRunsAndTheFormerIsReleased) {
    auto item = std::make_shared<DoneItem>();
    std::vector<std::string> calls;
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> firstCapture = capture;
    std::shared_ptr<DoneItem> received;
    Mornel::onTap<DoneItem>(item, [&calls, capture](auto) { calls.push_back("first"); });
    Mornel::onTap<DoneItem>(item, [&](std::shared_ptr<DoneItem> sender) {
        calls.push_back("second");
        received = sender;
    });
    // The first closure has already been replaced, so this local pointer should be the value's
    // last owner.
    capture.reset();
    EXPECT_TRUE(firstCapture.expired());
    item->tap();
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_EQ(received, item);
    EXPECT_EQ(item->action(), "actionWithSender:");
}

TEST(Trampoline, TheBaseAnswersTheActionAndDoesNothing) {
    auto trampoline = std::make_shared<Mornel::Trampoline>();
    EXPECT_TRUE(trampoline->respondsTo("actionWithSender:"));
    EXPECT_FALSE(trampoline->respondsTo("action"));
    EXPECT_TRUE(trampoline->perform("actionWithSender:", nullptr));
    int calls = 0;
    Mornel::ActionTrampoline<Button> action([&](auto) { ++calls; });
    action.perform("actionWithSender:", std::make_shared<Button>());
    // A selector other than the registered one must leave the closure alone, so the count stays at
    // 1 after two calls to perform.
    action.perform("other:", std::make_shared<Button>());
    EXPECT_EQ(calls, 1);
}
