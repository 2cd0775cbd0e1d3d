/*
 * Exercises how controls and bar button items deliver actions to their targets. A Recorder stands
 * at the receiving end and logs each selector with its sender, so the tests can compare what
 * arrived, and in what order, after events are sent or an item is tapped. Registrations are built
 * up, partly removed and merged through event masks. Targets are held weakly, so each test keeps
 * its recorder alive for as long as it expects messages.
 */
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"

#include <gtest/gtest.h>

using namespace UIKit;
using Events = UIControl::Events;

namespace {
// A target that records which of its messages arrived, with which sender.
struct Recorder : Foundation::NSObject {
    std::vector<std::string> log;
    // Grows together with log, but holds strong references, so a recorder keeps its senders alive.
    // A test that clears only log leaves the two out of step.
    std::vector<std::shared_ptr<Foundation::NSObject>> senders;
    bool respondsTo(std::string_view selector) const override { return selector == "a:" || selector == "b:"; }
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& sender) override {
        // An unknown selector is refused before anything is recorded, so the log holds nothing but
        // "a:" and "b:".
        if (!respondsTo(selector)) return false;
        log.emplace_back(selector);
        senders.push_back(sender);
        return true;
    }
};
} // namespace

TEST(UIControl, SendsActionsForEventsThatMeetTheRegistration) {
    auto control = std::make_shared<UIControl>();
    auto recorder = std::make_shared<Recorder>();
    control->addTarget(recorder, "a:", Events::touchUpInside());
    control->addTarget(recorder, "b:", Events::touchUpInside() | Events::touchDown());

    // A registration fires when its mask shares an event with the one sent. touchUpInside meets
    // both masks, and the actions arrive in the order they were added.
    control->sendActions(Events::touchUpInside());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"a:", "b:"}));
    EXPECT_EQ(recorder->senders.front(), control);

    recorder->log.clear();
    control->sendActions(Events::touchDown());
    // No registration includes valueChanged, so the log must still hold just the "b:" that
    // touchDown caused.
    control->sendActions(Events::valueChanged());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"b:"}));

    EXPECT_EQ(control->actions(recorder.get(), Events::touchDown()), (std::vector<std::string>{"b:"}));
    // The recorder was added twice with different actions but counts as one target.
    EXPECT_EQ(control->allTargets().size(), 1u);
}

TEST(UIControl, RemovingATargetTakesOnlyTheNamedEvents) {
    auto control = std::make_shared<UIControl>();
    auto recorder = std::make_shared<Recorder>();
    control->addTarget(recorder, "a:", Events::touchUpInside() | Events::touchDown());
    // Removal subtracts events from the mask: touchUpInside and touchDown less touchUpInside
    // leaves touchDown, which still sends "a:".
    control->removeTarget(recorder.get(), "a:", Events::touchUpInside());
    control->sendActions(Events::touchUpInside());
    control->sendActions(Events::touchDown());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"a:"}));

    control->removeTarget(recorder.get(), "a:", Events::touchDown());
    // With its last event gone the registration itself disappears, so even allEvents reaches
    // nobody and the log stays at one entry.
    EXPECT_TRUE(control->allTargets().empty());
    control->sendActions(Events::allEvents());
    EXPECT_EQ(recorder->log.size(), 1u);

    // Adding the same target and action again merges the events.
    control->addTarget(recorder, "a:", Events::touchDown());
    control->addTarget(recorder, "a:", Events::valueChanged());
    EXPECT_EQ(control->actions(recorder.get(), Events::allEvents()), (std::vector<std::string>{"a:"}));
}

TEST(UIControl, TargetsAreNotKeptAlive) {
    auto control = std::make_shared<UIControl>();
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = recorder;
    control->addTarget(recorder, "a:", Events::touchUpInside());
    // This is the last strong reference unless the control took one, so the weak pointer expires
    // only if the control did not.
    recorder.reset();
    EXPECT_TRUE(watch.expired());
    control->sendActions(Events::touchUpInside()); // nothing to call, nothing breaks
    EXPECT_TRUE(control->allTargets().empty());
}

TEST(UIBarButtonItem, TapSendsTheActionToTheTarget) {
    auto item = std::make_shared<UIBarButtonItem>("Done", UIBarButtonItem::Style::done);
    auto recorder = std::make_shared<Recorder>();
    item->tap(); // no target, no action: nothing happens
    item->setTarget(recorder);
    item->setAction("a:");
    item->tap();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"a:"}));
    EXPECT_EQ(recorder->senders.front(), item);
    // A disabled item swallows the tap although target and action are still set; the log keeps its
    // single entry from before.
    item->setEnabled(false);
    item->tap();
    EXPECT_EQ(recorder->log.size(), 1u);
    EXPECT_EQ(item->title(), "Done");

    std::weak_ptr<Recorder> watch = recorder;
    recorder.reset();
    EXPECT_TRUE(watch.expired()) << "the item keeps its target weakly";
    EXPECT_EQ(item->target(), nullptr);
}
