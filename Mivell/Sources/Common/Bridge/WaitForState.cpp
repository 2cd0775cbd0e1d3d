/*
 * Waits for a condition on the store's state without blocking a thread. Each wait subscribes to
 * the store on the main queue, looks at the current state once, then looks again on each change
 * until its check decides. The first decision removes the listener and settles the promise. The
 * action form turns that promise into a dispatch outcome, and the ready-made waits supply checks
 * on the set-up statuses.
 */
#include "Mivell/Sources/Common/Bridge/WaitForState.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace Mivell {

namespace {

// One pending wait: touched only on the main queue.
struct PendingWait {
    StateWaitCheck check;
    Promises::Promise<void> promise;
    Vornic::ListenerRemoval remove;
    bool done = false;

    // An empty decision keeps the wait open. Otherwise the inner value tells success from failure,
    // so `*decision` tests the result, not whether there is one.
    void look(const Vornic::AnyState& state) {
        if (done) return;
        StateWaitDecision decision = check(AnyStateWithMivell::from(*state));
        if (!decision) return;
        // Set before the removal and the settling, so a look triggered by either returns at once
        // and the promise is settled only once.
        done = true;
        if (remove) remove();
        remove = nullptr;
        if (*decision) {
            promise.fulfill();
        } else {
            promise.reject(decision->error());
        }
    }
};

using AddListener = std::function<Vornic::ListenerRemoval(Vornic::Listener)>;
using ReadState = std::function<Vornic::AnyState()>;
using StoreExists = std::function<bool()>;

// Takes the store as three functions, so one routine serves both a side-effect context and a store
// pointer. It returns before any look has happened.
Promises::Promise<void> startWait(AddListener addListener, ReadState readState, StoreExists exists, StateWaitCheck check) {
    auto wait = std::make_shared<PendingWait>();
    wait->check = std::move(check);
    Promises::Promise<void> promise = wait->promise;
    // State updates and listener calls both run on the main queue, so no
    // change falls between subscribing and the first look.
    Dispatch::DispatchQueue::main().async([wait, addListener = std::move(addListener), readState = std::move(readState),
                                           exists = std::move(exists)] {
        // A store gone before the wait began leaves nothing to wait for.
        if (!exists()) {
            wait->done = true;
            wait->promise.reject(Foundation::Error("Vornic.Store", 1, "The store no longer exists"));
            return;
        }
        // The listener holds the wait only weakly through the store: the wait
        // holds the removal, which drops the listener once done.
        wait->remove = addListener([wait](const Vornic::AnyState&, const Vornic::AnyState& now) { wait->look(now); });
        // Listeners hear only of changes, so a state that already meets the check needs this look.
        // It comes after `remove` is assigned, letting an immediate decision unsubscribe.
        wait->look(readState());
    });
    return promise;
}

// Builds the check for one set-up step: `remoteContent` picks the status, and `endOnFailure`
// decides whether a failed step ends the wait.
StateWaitCheck stepCheck(bool endOnFailure, bool remoteContent) {
    return [endOnFailure, remoteContent](const AnyStateWithMivell& state) -> StateWaitDecision {
        const InternalMivellState& slice = InternalMivellState::from(state);
        const auto& statuses = slice.appSetup().mivellStatuses;
        const Models::AppSetup::Status& status = remoteContent ? statuses.remoteContent : statuses.remoteConfiguration;
        if (status.isReady()) return tl::expected<void, Foundation::Error>();
        if (endOnFailure && status.isFailed())
            return tl::expected<void, Foundation::Error>(tl::unexpected(status.error()->asError()));
        // Reached while the step is loading, and also on failure when `endOnFailure` is false, so
        // a later change to ready still ends the wait.
        return std::nullopt;
    };
}

} // namespace

// Bridging happens at once, on the caller's thread, and stops the program if the store is already
// gone; a store lost after that rejects the promise when the wait starts.
Promises::Promise<void> waitForState(Vornic::AnySideEffectContext store, StateWaitCheck check) {
    auto context = MivellSideEffectContext::bridging(store);
    return startWait([context](Vornic::Listener listener) { return context.addStateListener(std::move(listener)); },
                     [store] { return store.getAnyState(); }, [context] { return context.storeExists(); }, std::move(check));
}

// The captured pointers keep the store alive, hence the constant true.
Promises::Promise<void> waitForState(std::shared_ptr<Vornic::AnyStore> store, StateWaitCheck check) {
    return startWait([store](Vornic::Listener listener) { return store->addListener(std::move(listener)); },
                     [store] { return store->getAnyState(); }, [] { return true; }, std::move(check));
}

// A false answer becomes an empty decision, which means look again later, not failure.
AnyWaitForState::AnyWaitForState(std::function<bool(const AnyStateWithMivell&)> closure, std::shared_ptr<Vornic::AnyStore> store)
    : store(std::move(store)), check([closure = std::move(closure)](const AnyStateWithMivell& state) -> StateWaitDecision {
          if (closure(state)) return tl::expected<void, Foundation::Error>();
          return std::nullopt;
      }) {}

AnyWaitForState AnyWaitForState::deciding(StateWaitCheck check, std::shared_ptr<Vornic::AnyStore> store) {
    AnyWaitForState wait;
    wait.check = std::move(check);
    wait.store = std::move(store);
    return wait;
}

// An explicitly given store takes precedence over the one running the action. Success is passed on
// as an empty std::any because the wait yields no value.
Vornic::DispatchOutcome AnyWaitForState::anySideEffect(const Vornic::AnySideEffectContext& context) const {
    Promises::Promise<void> waited = store ? waitForState(store, check) : waitForState(context, check);
    return std::any(Vornic::PendingOutcome{[waited](std::function<void(Vornic::DispatchOutcome)> done) {
        waited.forwardResult([done = std::move(done)](Promises::Promise<void>::Result result) {
            if (!result) {
                done(tl::unexpected(std::move(result.error())));
            } else {
                done(std::any());
            }
        });
    }});
}

// The arguments are `endOnFailure`, then `remoteContent`.
AnyWaitForState AnyWaitForState::remoteConfigurationReady() { return deciding(stepCheck(false, false)); }
AnyWaitForState AnyWaitForState::remoteContentReady() { return deciding(stepCheck(false, true)); }
AnyWaitForState AnyWaitForState::remoteConfigurationSettled() { return deciding(stepCheck(true, false)); }
AnyWaitForState AnyWaitForState::remoteContentSettled() { return deciding(stepCheck(true, true)); }

} // namespace Mivell
