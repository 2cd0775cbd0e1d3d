/*
 * Runs the sample screens in an emulated phone and checks how store changes, local state and
 * navigation requests reach them. The fixture waits for the store's state, then launches the app,
 * whose navigator installs the list as root. Many requests are dispatched from a side effect on
 * another thread, while the test's own thread drains the main queue so that the navigation can run
 * there. Two clocks are in play: waitFor limits itself by real time, whereas animated transitions
 * end when a test advances the manual clock.
 */
#include "Platform/Sardel/Tests/SampleScreens.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

using namespace SampleScreens;
using Ids = std::vector<std::string>;

struct App : UIKit::UIApplicationDelegate {
    std::shared_ptr<Store> store = makeStore();
    std::shared_ptr<UIKit::UIWindow> window;
    std::shared_ptr<Installer> installer;

    // The window has to exist before the installer that fills it, and the installer before the
    // navigator starts and asks it for "main".
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
        installer = std::make_shared<Installer>(store, window);
        window->makeKeyAndVisible();
        return navigator()->start(installer, window, "main");
    }
    std::shared_ptr<Sardel::Navigator> navigator() const { return store->dependencies()->navigator(); }
};

// A side effect that dispatches an action and waits for it, as the app's do.
struct Await : Vornic::ReturningSideEffect<void> {
    explicit Await(Vornic::DispatchablePtr action) : action(std::move(action)) {}
    Vornic::DispatchablePtr action;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override {
        // Blocks its thread until the action has settled. On the main thread this would hang,
        // because the navigation waited for runs on the main queue. An error is passed on and
        // rejects the outer promise.
        auto outcome = context.dispatch(action).wait();
        if (!outcome) return tl::unexpected(outcome.error());
        return {};
    }
};

struct SardelScreens : ::testing::Test {
    UIKit::Runner runner;
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app = std::make_shared<App>();

    void SetUp() override {
        // With the state present before launch, the list's first rebuild already yields a model,
        // and the counts in the tests start from one update.
        ASSERT_TRUE(waitFor([&] { return app->store->hasState(); }));
        ASSERT_TRUE(runner.launch(app));
    }
    // Runs the main queue's ready work until `condition` holds; work from
    // other threads arrives meanwhile. The manual clock does not move.
    static bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the time limit, so one that holds already succeeds
        // without running any queued work. The thread yields only when the queue was empty.
        while (!condition()) {
            if (TestSupport::drainMainQueue() == 0) std::this_thread::yield();
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }
    template <class T>
    bool settle(const Promises::Promise<T>& promise) {
        return waitFor([&] { return !promise.isPending(); });
    }
    void change(const std::string& item) { ASSERT_TRUE(settle(app->store->dispatch(AddItem(item)).promise())); }
    // Dispatches `action` from a side effect (off the main thread) and waits
    // until it is under way; gives the side effect's promise.
    Promises::Promise<void> fromSideEffect(Vornic::DispatchablePtr action) {
        return app->store->dispatch(Await(std::move(action)));
    }
    Ids ids() const { return app->navigator()->currentRoutableIdentifiers(); }
    std::shared_ptr<ListVC> list() const { return app->installer->list; }
};

TEST_F(SardelScreens, ViewModelIsRebuiltOncePerChangeAndNotWhileDisconnected) {
    auto screen = list();
    auto view = screen->modellableView();
    EXPECT_EQ(view->setups, 1);
    EXPECT_EQ(view->styles, 1);
    EXPECT_EQ(screen->interactionSetups, 1);
    ASSERT_EQ(view->updates, 1) << "connecting builds the first view model";
    ASSERT_TRUE(screen->viewModel().has_value());

    for (const char* item : {"a", "b", "c"}) change(item);
    EXPECT_EQ(view->updates, 4);
    EXPECT_EQ(screen->viewModel()->items, (Ids{"a", "b", "c"}));
    ASSERT_TRUE(view->oldModels.back().has_value());
    // rebuild() copies the view's model before setting the new one, so the last old model lacks
    // only "c".
    EXPECT_EQ(view->oldModels.back()->items, (Ids{"a", "b"})) << "the view is given the model before the change";

    // Disconnecting removes the listener. The two changes missed are made up for by a single
    // rebuild on reconnecting, so the count goes from 4 to 5, not 6.
    screen->setConnected(false);
    change("d");
    change("e");
    EXPECT_EQ(view->updates, 4) << "no rebuild while disconnected";
    EXPECT_EQ(screen->viewModel()->items, (Ids{"a", "b", "c"}));

    screen->setConnected(true);
    EXPECT_EQ(view->updates, 5) << "reconnecting rebuilds once from the current state";
    EXPECT_EQ(screen->viewModel()->items, (Ids{"a", "b", "c", "d", "e"}));
    change("f");
    EXPECT_EQ(view->updates, 6);
    EXPECT_EQ(screen->interactionSetups, 1);
}

TEST_F(SardelScreens, LocalStateWritesRebuildOnceEach) {
    change("song");
    ASSERT_TRUE(driver.tap("list.first"));
    // The tap only dispatches a request. Advancing before the transition's timer is on the clock
    // would leave the timer with its whole wait still ahead.
    ASSERT_TRUE(waitFor([] { return Dispatch::MainClock::pendingCount() > 0; }));
    runner.advance(UIKit::UIViewController::transitionDuration);
    ASSERT_TRUE(waitFor([&] { return ids() == Ids{"list", "detail"}; }));
    auto detail = std::dynamic_pointer_cast<DetailVC>(list()->navigationController()->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->item, "song");
    auto view = detail->modellableView();
    const int before = view->updates;
    const int hooksBefore = detail->didUpdates;

    detail->updateLocalState([](DetailLS& local) { local.expanded = true; });
    EXPECT_EQ(view->updates, before + 1);
    EXPECT_EQ(detail->didUpdates, hooksBefore + 1);
    EXPECT_TRUE(view->model()->expanded);
    // Writes are not compared with the old value: each one rebuilds, here taking the count from
    // before + 1 to before + 2.
    detail->setLocalState(DetailLS{false});
    EXPECT_EQ(view->updates, before + 2);
    EXPECT_FALSE(view->model()->expanded);

    change("other");
    EXPECT_EQ(view->updates, before + 3) << "a store change rebuilds too, with the local state kept";
    EXPECT_EQ(view->model()->count, 2u);
    EXPECT_EQ(detail->didUpdates, hooksBefore + 3);
}

TEST_F(SardelScreens, NavigationFromSideEffectsSettlesAfterTheTransition) {
    change("song");
    EXPECT_EQ(ids(), (Ids{"list"}));

    struct Step {
        Vornic::DispatchablePtr action;
        Ids during; // what is on screen while the transition runs
        Ids after;
    };
    auto show = [](const char* id, std::any context = {}) {
        return std::make_shared<Sardel::Show>(id, true, std::move(context));
    };
    auto hide = [](const char* id) { return std::make_shared<Sardel::Hide>(id, true); };
    // Each step starts from the screens the one before left, so their order matters. The
    // identifiers change only at a transition's end: a pushed detail is not listed while it is
    // coming in, and a dismissed sheet still is while it leaves.
    const std::vector<Step> steps{
        {show("detail", std::string("song")), {"list"}, {"list", "detail"}},
        {show("sheet"), {"list", "detail"}, {"list", "detail", "sheet"}},
        {hide("sheet"), {"list", "detail", "sheet"}, {"list", "detail"}},
        {hide("detail"), {"list", "detail"}, {"list"}},
    };
    for (const auto& step : steps) {
        auto promise = fromSideEffect(step.action);
        // The navigation starts on the main queue; its promise waits for the transition's end.
        ASSERT_TRUE(waitFor([] { return Dispatch::MainClock::pendingCount() > 0; }))
            << step.after.size();
        // Gives work that would settle the promise too early a chance to run, so that the pending
        // check means something.
        TestSupport::drainMainQueue();
        EXPECT_TRUE(promise.isPending()) << "settled before the transition ended";
        EXPECT_EQ(ids(), step.during);
        runner.advance(UIKit::UIViewController::transitionDuration);
        // The side effect's thread still has to wake up and settle the promise after the timer has
        // fired, hence waiting rather than checking at once.
        ASSERT_TRUE(settle(promise));
        EXPECT_TRUE(promise.isFulfilled());
        EXPECT_EQ(ids(), step.after);
    }
}

TEST_F(SardelScreens, AScreenThatAlreadyPresentsShowsTheNextOverIt) {
    // The second request is answered by the same entry of the list, which by then already presents
    // a sheet. Without animation there is no timer, so the clock is not advanced.
    for (int shown = 1; shown <= 2; ++shown) {
        auto promise = fromSideEffect(std::make_shared<Sardel::Show>("sheet", false));
        ASSERT_TRUE(settle(promise)) << "show " << shown << " never completed";
        EXPECT_TRUE(promise.isFulfilled());
    }
    EXPECT_EQ(ids(), (Ids{"list", "sheet", "sheet"}));
    auto hidden = fromSideEffect(std::make_shared<Sardel::Hide>("sheet", false));
    ASSERT_TRUE(settle(hidden));
    EXPECT_EQ(ids(), (Ids{"list", "sheet"})) << "the front sheet goes, the one under it stays";
}

TEST_F(SardelScreens, HideOfARouteNotOnScreenCompletesAndAnUnhandledShowFails) {
    // Although animated, hiding a sheet that is not there starts no transition, so the promise
    // settles with the clock standing still.
    auto hidden = fromSideEffect(std::make_shared<Sardel::Hide>("sheet", true, std::any(), true));
    ASSERT_TRUE(settle(hidden));
    EXPECT_TRUE(hidden.isFulfilled());

    auto shown = fromSideEffect(std::make_shared<Sardel::Show>("nowhere", false));
    ASSERT_TRUE(settle(shown));
    ASSERT_TRUE(shown.isRejected());
    EXPECT_EQ(shown.result()->error().domain(), Sardel::Navigator::errorDomain);
    EXPECT_EQ(ids(), (Ids{"list"}));
}

TEST_F(SardelScreens, NavigateReplacesTheRootAndShowsThePath) {
    change("song");
    // Holding the list keeps it alive after its root is replaced, so its connection and update
    // count can still be read.
    auto oldList = list();
    const int updates = oldList->modellableView()->updates;

    auto promise = fromSideEffect(std::make_shared<Sardel::Navigate>(Ids{"welcome"}, false));
    ASSERT_TRUE(settle(promise));
    EXPECT_TRUE(promise.isFulfilled());
    EXPECT_EQ(ids(), (Ids{"welcome"}));
    EXPECT_FALSE(oldList->connected()) << "the replaced root stops hearing the store";
    change("later");
    EXPECT_EQ(oldList->modellableView()->updates, updates);
    EXPECT_EQ(app->installer->welcome->modellableView()->model()->count, 2u);

    // The first identifier names a root for the installer, the others are shown over it in order.
    // The root "main" appears as "list", its route id. The string serves the detail; the sheet's
    // builder ignores the context.
    promise = fromSideEffect(std::make_shared<Sardel::Navigate>(Ids{"main", "detail", "sheet"}, false,
                                                                std::string("song")));
    ASSERT_TRUE(settle(promise));
    EXPECT_TRUE(promise.isFulfilled());
    EXPECT_EQ(ids(), (Ids{"list", "detail", "sheet"}));
    EXPECT_EQ(app->installer->installed, (Ids{"main", "welcome", "main"}));

    auto unknown = fromSideEffect(std::make_shared<Sardel::Navigate>(Ids{"elsewhere"}, false));
    ASSERT_TRUE(settle(unknown));
    EXPECT_TRUE(unknown.isRejected());
}

TEST_F(SardelScreens, NavigationAskedWhileAScreenLeavesRunsOnceItIsGone) {
    change("song");
    using Result = std::optional<tl::expected<void, Foundation::Error>>;
    auto navigator = app->navigator();
    // A Result stays empty until the navigator answers, so "never completed" and "failed" can be
    // told apart. The captured reference means each Result must outlive its callback.
    auto record = [](Result& into) { return [&into](tl::expected<void, Foundation::Error> result) { into = result; }; };
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<Sardel::Navigator>&, Sardel::Navigator::Done)> ask;
        Ids after;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"present the sheet again", [](auto& nav, auto done) { nav->show("sheet", true, {}, done); },
              {"list", "sheet"}},
             {"hide the sheet again", [](auto& nav, auto done) { nav->hide("sheet", true, {}, false, done); },
              {"list"}},
             {"push the detail", [](auto& nav, auto done) { nav->show("detail", true, std::string("song"), done); },
              {"list", "detail"}},
         }) {
        Result shown, hidden, asked;
        navigator->show("sheet", false, {}, record(shown));
        ASSERT_TRUE(shown && *shown) << c.what;
        navigator->hide("sheet", true, {}, false, record(hidden));
        auto leaving = list()->presentedViewController();
        ASSERT_TRUE(leaving && leaving->isBeingDismissed()) << c.what;

        // Asked as the sheet starts to leave: done one transition after the
        // sheet is gone.
        c.ask(navigator, record(asked));
        // The first advance ends the dismissal and lets the waiting request start; the second
        // covers that request's own transition.
        runner.advance(UIKit::UIViewController::transitionDuration);
        ASSERT_TRUE(hidden && *hidden) << c.what;
        runner.advance(UIKit::UIViewController::transitionDuration);
        ASSERT_TRUE(asked) << c.what << ": never completed";
        EXPECT_TRUE(*asked) << c.what;
        EXPECT_EQ(ids(), c.after) << c.what;

        // Later navigation works, and nothing is left in the window.
        for (const char* id : {"sheet", "detail"}) {
            Result back;
            // At least one of the two routes is absent in each case, and hiding it still succeeds.
            // The loop leaves the bare list that the next case starts from.
            navigator->hide(id, false, {}, false, record(back));
            EXPECT_TRUE(back && *back) << c.what << ": hide " << id;
        }
        EXPECT_EQ(ids(), (Ids{"list"})) << c.what;
        EXPECT_EQ(app->window->subviews().size(), 1u) << c.what << ": a screen was left over the list";
    }
}

TEST_F(SardelScreens, IdentifiersReadFromEightThreadsDuringNavigation) {
    change("song");
    const std::set<Ids> possible{{"list"}, {"list", "detail"}, {"list", "detail", "sheet"}};
    std::atomic<bool> done{false};
    std::atomic<int> strange{0};
    // Sized before the threads start and written by each only at its own index, so no lock is
    // needed; the test reads it after joining them.
    std::vector<Ids> last(8);
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&, i] {
            do {
                last[i] = app->navigator()->currentRoutableIdentifiers();
                if (!possible.count(last[i])) ++strange;
            } while (!done.load());
            // done is set after the last push has settled, so this extra read has to see the
            // detail.
            last[i] = app->navigator()->currentRoutableIdentifiers();
        });
    for (int round = 0; round < 20; ++round) {
        // Each round ends where it began, at the list, so all 80 navigations (20 rounds of 4) pass
        // only through the states in possible.
        for (auto action : std::vector<Vornic::DispatchablePtr>{
                 std::make_shared<Sardel::Show>("detail", true, std::string("song")),
                 std::make_shared<Sardel::Show>("sheet", false), std::make_shared<Sardel::Hide>("sheet", false),
                 std::make_shared<Sardel::Hide>("detail", true)}) {
            auto promise = fromSideEffect(action);
            ASSERT_TRUE(waitFor([&] {
                // Small steps of the clock, taken while the condition is polled, spread a
                // transition over several passes for the readers to look in on.
                if (Dispatch::MainClock::pendingCount() > 0) runner.advance(0.05);
                return !promise.isPending();
            }));
            ASSERT_TRUE(promise.isFulfilled());
        }
    }
    auto final = fromSideEffect(std::make_shared<Sardel::Show>("detail", false, std::string("song")));
    ASSERT_TRUE(settle(final));
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(strange.load(), 0);
    for (const auto& seen : last) EXPECT_EQ(seen, (Ids{"list", "detail"}));
}

// The repeated request differs in its instruction, dismiss(1), so it is the request alone that
// counts as the key. Hiding "a" is another request and may stand beside showing it.
TEST(SardelRoutes, DuplicateRequestStopsWhenTheTableIsBuilt) {
    ZAVE_EXPECT_FATAL(
        (Sardel::RouteTable{{Sardel::NavigationRequest::show("a"), Sardel::NavigationInstruction::dismiss()},
                            {Sardel::NavigationRequest::hide("a"), Sardel::NavigationInstruction::dismiss()},
                            {Sardel::NavigationRequest::show("a"), Sardel::NavigationInstruction::dismiss(1)}}),
        "Duplicate navigation request in a route table: show(a)");
    EXPECT_NE(Sardel::NavigationRequestHash()(Sardel::NavigationRequest::show("a")),
              Sardel::NavigationRequestHash()(Sardel::NavigationRequest::hide("a")));
}

TEST_F(SardelScreens, WrongContextStopsWithTheBuildersMessage) {
    // The direct call makes the stop happen inside the checked expression, not on a side effect's
    // thread.
    ZAVE_EXPECT_FATAL(app->navigator()->show("detail", false, 42, [](auto) {}),
                      "The detail is shown with its item's name");
}

} // namespace
