/*
 * Checks the layer that lets framework actions run in a store whose app state they do not know. An
 * updater gets the framework slice to change and puts it back into a new app state; a side effect
 * gets a context whose reader returns the state as it is at each call. Both entries of a side
 * effect, typed and untyped, lead to the same body. States, contexts or dependencies of the wrong
 * kind stop the program with a message, and the read-only and plain types here exist to provoke
 * that.
 */
#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

using namespace FrameworkTests;

namespace {

struct SetSoftTriggers : Mivell::MivellStateUpdater {
    explicit SetSoftTriggers(std::int64_t count) : count(count) {}
    std::int64_t count;
    // Writes into two separate parts of the slice, so the tests can see that one updater may touch
    // several of them.
    void updateState(Mivell::InternalMivellState& state) const override {
        state.review().softTriggerCount = count;
        state.appSetup().mivellStatuses.remoteConfiguration = Mivell::Models::AppSetup::Status::ready();
    }
};

// Reads the soft trigger count, has it changed through the store, reads again.
struct ReadChangeRead : Mivell::MivellSideEffect<std::pair<std::int64_t, std::int64_t>> {
    tl::expected<std::pair<std::int64_t, std::int64_t>, Foundation::Error> sideEffect(
        const Mivell::MivellSideEffectContext& context) const override {
        // This is a function, not a state: calling it again later gives the state of that moment.
        auto read = context.getAnyStateWithMivell();
        // A kept reading: its slice stays as read after the store changed.
        const auto first = read();
        const auto& kept = first->internalMivellState().review();
        const std::int64_t before = kept.softTriggerCount;
        // Without the wait the second reading could come before the update and still show the old
        // count.
        context.dispatch(SetSoftTriggers(before + 10)).wait();
        EXPECT_EQ(kept.softTriggerCount, before) << "the kept reading changed under its reader";
        const auto second = read();
        // Starting from 0 this gives the pair 0 and 10: the kept reading before the update and the
        // fresh one after it.
        return std::make_pair(before, second->internalMivellState().review().softTriggerCount);
    }
};

struct Failing : Mivell::MivellSideEffect<int> {
    tl::expected<int, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext&) const override {
        return tl::unexpected(Foundation::Error("Test.Failing", 7, "it failed"));
    }
};

// A body that never reads the manager provider, and one that does.
struct Marker : Mivell::MivellSideEffect<void> {
    // Mutable because the body is const. The flag can be read afterwards since the test calls the
    // entry on its own object.
    mutable bool ran = false;
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext&) const override {
        ran = true;
        return {};
    }
};
struct NeedsManager : Mivell::MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext& context) const override {
        // The result is not needed: asking for the provider is what fails when the dependencies
        // are of another kind.
        context.managerProvider();
        return {};
    }
};
struct ReadsState : Mivell::MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext& context) const override {
        context.getAnyStateWithMivell()();
        return {};
    }
};

// A state whose slice offers only the read-only view.
struct ReadOnlySlice final : Mivell::AnyMivellState {
    TestMivellState inner;
    const Mivell::AppSetupState& appSetup() const override { return inner.appSetup(); }
    const Mivell::AnalyticsState& analytics() const override { return inner.analytics(); }
    const Mivell::AuthenticationState& authentication() const override { return inner.authentication(); }
    const Mivell::ExperimentsState& experiments() const override { return inner.experiments(); }
    const Mivell::LegalState& legal() const override { return inner.legal(); }
    const Mivell::ReviewState& review() const override { return inner.review(); }
    const Mivell::UserNotificationState& userNotification() const override { return inner.userNotification(); }
    const Mivell::RecipeProviders& recipeProvider() const override { return inner.recipeProvider(); }
    const Mivell::AnyRemoteConfigurations& anyRemoteConfiguration() const override { return inner.anyRemoteConfiguration(); }
    std::unique_ptr<Mivell::AnyMivellState> clone() const override { return std::make_unique<ReadOnlySlice>(*this); }
};
// Has a framework slice and so passes the check that a plain state fails; it is turned down later,
// when a writable slice is asked for.
struct ReadOnlySliceState : Mivell::AnyStateWithMivell {
    ReadOnlySlice slice;
    const Mivell::AnyMivellState& anyMivell() const override { return slice; }
    void setAnyMivell(const Mivell::AnyMivellState&) override {}
    std::shared_ptr<Mivell::AnyStateWithMivell> copyState() const override { return std::make_shared<ReadOnlySliceState>(*this); }
};

using PlainStore = Vornic::Store<PlainState, TestDependencies>;

// The store's typed entry of a side effect.
template <class R>
tl::expected<R, Foundation::Error> typedEntry(const Vornic::ReturningSideEffect<R>& action,
                                              const Vornic::AnySideEffectContext& context) {
    // The call goes through the base type on purpose. The side effects here declare a sideEffect
    // with another context type, which hides this overload when called on the derived type.
    return action.sideEffect(context);
}

} // namespace

TEST(MivellBridge, AnUpdaterChangesOnlyTheFrameworkSlice) {
    TestAppState app;
    app.userData = {1, 2, 3};
    app.mivell.secretMenu().isFABPinned = true;
    // Held as const and kept to the end, so that it can be compared with the input once the
    // updater has run.
    const auto current = std::make_shared<const TestAppState>(app);

    const Vornic::AnyState next = SetSoftTriggers(5).updatedState(current);
    const Vornic::State& nextState = *next;
    // The new state has to be of the app's own type, which also makes the cast below valid.
    ASSERT_EQ(typeid(nextState), typeid(TestAppState));
    const auto& updated = static_cast<const TestAppState&>(*next);
    EXPECT_EQ(updated.userData, app.userData);
    EXPECT_EQ(updated.mivell.review().softTriggerCount, 5);
    EXPECT_TRUE(updated.mivell.appSetup().mivellStatuses.remoteConfiguration.isReady());

    // Comparing the whole slice with a copy changed by hand catches a change to any part its
    // equality covers, such as the pinned flag set above.
    TestMivellState expected = app.mivell;
    expected.review().softTriggerCount = 5;
    expected.appSetup().mivellStatuses.remoteConfiguration = Mivell::Models::AppSetup::Status::ready();
    EXPECT_EQ(updated.mivell, expected);
    EXPECT_EQ(current->mivell, app.mivell) << "the given state changed";
}

TEST(MivellBridge, ASideEffectSeesTheStateOfEachCallThroughTheStore) {
    auto store = makeStore();
    auto promise = store->dispatch(ReadChangeRead());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    // The result is kept in a local, since the lines below read through it twice.
    auto result = promise.result();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, std::make_pair(std::int64_t(0), std::int64_t(10)));
    EXPECT_EQ(store->getState()->mivell.review().softTriggerCount, 10);
}

// A reading of the state hands out its parts only while it is kept: a
// reference read through a temporary reading would outlive the state.
struct Probe {
    int value = 0;
};
// Shows that the expressions themselves are well formed for a kept reading. The negated checks
// below would also pass for a misspelled member or a type with no such operator, so they mean
// little without this one.
template <class S>
concept ReadWhenKept = requires(const S& kept) {
    kept->value;
    *kept;
};
template <class S>
concept ArrowThroughATemporary = requires(S temporary) { std::move(temporary).operator->(); };
// The move makes the operand an rvalue, as a reading straight from a call would be.
template <class S>
concept StarThroughATemporary = requires(S temporary) { *std::move(temporary); };
template <class C>
concept ContextReadThroughATemporary = requires(const C& context) { context.getAnyStateWithMivell()()->anyMivell(); };
// Checked while compiling: a reading that became usable as a temporary breaks the build, not a
// test run.
static_assert(ReadWhenKept<Mivell::StateSnapshot<Probe>>);
static_assert(!ArrowThroughATemporary<Mivell::StateSnapshot<Probe>>);
static_assert(!StarThroughATemporary<Mivell::StateSnapshot<Probe>>);
static_assert(!ContextReadThroughATemporary<Mivell::MivellSideEffectContext>);

TEST(MivellBridge, APartOfAKeptReadingOutlivesTheStoresNextState) {
    auto state = std::make_shared<const Probe>(Probe{7});
    const Mivell::StateSnapshot<Probe> reading(state);
    // The return type is spelled out because the lambda would otherwise return a copy of the int,
    // not the member inside the state.
    const auto part = reading.part([](const Probe& probe) -> const int& { return probe.value; });
    // Drops the test's own reference, so the reading and its part are the two owners left for the
    // count below.
    state.reset();
    EXPECT_EQ(*part, 7) << "the part keeps the reading's state";
    EXPECT_EQ(part.pointer().use_count(), 2) << "shared by the reading and its part";
}

TEST(MivellBridge, ResultsAndErrorsPassThroughBothEntries) {
    auto store = makeStore();
    const Failing failing;
    // Called directly with the store's context and not dispatched, so the result comes straight
    // from the entry.
    auto typed = typedEntry(failing, store->context());
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error(), Foundation::Error("Test.Failing", 7, "it failed"));
    auto untyped = failing.anySideEffect(store->context());
    ASSERT_FALSE(untyped);
    EXPECT_EQ(untyped.error(), typed.error());

    // Dependencies that are no manager provider do not matter to a body that
    // does not ask for it.
    const Marker marker;
    auto empty = marker.anySideEffect(store->context());
    ASSERT_TRUE(empty);
    // A side effect without a result succeeds with an empty value, which is not the same as an
    // error.
    EXPECT_FALSE(empty->has_value());
    EXPECT_TRUE(marker.ran);
}

TEST(MivellBridgeDeathTest, ForeignContextsStatesAndDependenciesStopTheProgram) {
    // A context with no store behind it. Both entries have to turn it down before the body runs.
    const Vornic::AnySideEffectContext foreign{std::weak_ptr<Vornic::detail::StoreCore>()};
    ZAVE_EXPECT_FATAL(Marker().anySideEffect(foreign), "The context does not implements the MivellSideEffectContext protocol");
    ZAVE_EXPECT_FATAL(typedEntry(Marker(), foreign), "The context does not implements the MivellSideEffectContext protocol");

    auto store = makeStore();
    // The same dependencies do no harm to Marker; the stop comes when the body asks for the
    // manager.
    ZAVE_EXPECT_FATAL(typedEntry(NeedsManager(), store->context()), "The dependencies do not implement the Provider protocol");

    ZAVE_EXPECT_FATAL(SetSoftTriggers(1).updatedState(std::make_shared<const PlainState>()),
                      "State does not conform to AnyStateWithMivell");
    // This state does have a framework slice, just not a writable one, and the updater reports it
    // with a message of its own.
    ZAVE_EXPECT_FATAL(SetSoftTriggers(1).updatedState(std::make_shared<const ReadOnlySliceState>()),
                      "The state does not implement the AnyStateWithMivell protocol");
    ZAVE_EXPECT_FATAL(ReadOnlySliceState().internalMivellState(), "Mivell state does not conform to InternalMivellState");
    // Making this store and its context is fine although its state has no framework slice; the
    // stop comes when the body reads the state.
    ZAVE_EXPECT_FATAL(
        {
            PlainStore plain({}, [] { return PlainState(); },
                             [](Vornic::DispatchFunction, PlainStore::GetState) { return std::make_shared<TestDependencies>(); });
            (void)typedEntry(ReadsState(), plain.context());
        },
        "State does not conform to AnyStateWithMivell");
}
