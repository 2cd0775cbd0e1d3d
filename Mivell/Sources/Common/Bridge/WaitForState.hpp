#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Vornic/Store.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

// What one look at the state decides: keep waiting (none), done, or failed.
using StateWaitDecision = std::optional<tl::expected<void, Foundation::Error>>;
using StateWaitCheck = std::function<StateWaitDecision(const AnyStateWithMivell&)>;

// Settles when `check` decides, looking at the current state and then after
// every change; all looks happen on the main queue. Holds no thread while it
// waits, so any number of waits may be pending at once.
Promises::Promise<void> waitForState(Vornic::AnySideEffectContext store, StateWaitCheck check);
Promises::Promise<void> waitForState(std::shared_ptr<Vornic::AnyStore> store, StateWaitCheck check);

// A wait as an action: its dispatch settles when the check decides. Its body
// returns at once; the wait holds no thread of the side-effect executor.
struct AnyWaitForState : Vornic::AnySideEffect {
    using ReturnValue = void;

    // Ends when `closure` holds; never fails.
    explicit AnyWaitForState(std::function<bool(const AnyStateWithMivell&)> closure,
                             std::shared_ptr<Vornic::AnyStore> store = nullptr);
    // Ends as `check` decides.
    static AnyWaitForState deciding(StateWaitCheck check, std::shared_ptr<Vornic::AnyStore> store = nullptr);

    // The store to watch; none: the store that runs the wait.
    std::shared_ptr<Vornic::AnyStore> store;
    StateWaitCheck check;

    Vornic::DispatchOutcome anySideEffect(const Vornic::AnySideEffectContext& context) const override;

    // Ready-made waits on one set-up step. The first two end when the step is
    // ready and keep waiting while it is loading or failed; the "Settled"
    // forms also end, with the step's error, when it fails.
    static AnyWaitForState remoteConfigurationReady();
    static AnyWaitForState remoteContentReady();
    static AnyWaitForState remoteConfigurationSettled();
    static AnyWaitForState remoteContentSettled();

private:
    AnyWaitForState() = default;
};

// A wait with a predicate on the app's own state type S.
template <class S>
struct WaitForState final : AnyWaitForState {
    explicit WaitForState(std::function<bool(const S&)> closure, std::shared_ptr<Vornic::AnyStore> store = nullptr)
        : AnyWaitForState(
              [closure = std::move(closure)](const AnyStateWithMivell& state) {
                  const auto* typed = dynamic_cast<const S*>(&state);
                  if (!typed)
                      Logger::fatal("A state wait received a state of another type", Logger::MivellCategory::generic);
                  return closure(*typed);
              },
              std::move(store)) {}
};

// The wait as a record of one function for the app.
template <class S>
struct WaitForStateWitness {
    std::function<Promises::Promise<void>(std::function<bool(const S&)>)> wait;

    static WaitForStateWitness live(Vornic::DispatchFunction dispatch) {
        WaitForStateWitness witness;
        witness.wait = [dispatch = std::move(dispatch)](std::function<bool(const S&)> predicate) {
            Promises::Promise<void> waited;
            dispatch(std::make_shared<WaitForState<S>>(std::move(predicate)))
                .promise()
                .forwardResult([waited](Promises::Promise<std::any>::Result result) {
                    if (result) {
                        waited.fulfill();
                    } else {
                        waited.reject(result.error());
                    }
                });
            return waited;
        };
        return witness;
    }
};

} // namespace Mivell
