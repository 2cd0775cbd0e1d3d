/*
 * Drives an operation through one atomic state value, with start setting executing and then
 * reaching the subclass's run through main. The state is still executing when run returns without
 * changing it, so the subclass must set finished when its work ends.
 */
#include "Mornel/Sources/Concurrency/MornelAsyncOperation.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Mornel {

std::string_view MornelAsyncOperation::rawValue(State state) { return Foundation::operationStateKey(state); }

std::optional<MornelAsyncOperation::State> MornelAsyncOperation::stateFromRawValue(std::string_view raw) {
    return Foundation::operationStateFromKey(raw);
}

MornelAsyncOperation::State MornelAsyncOperation::state() const { return state_.load(); }

void MornelAsyncOperation::setState(State newState) {
    announceStateChange(state_.load(), newState, [&] { state_.store(newState); });
}

void MornelAsyncOperation::run() { Runtime::fatalError("Implement this method"); }

void MornelAsyncOperation::start() {
    if (isCancelled()) {
        // A cancelled operation still has to finish, or its queue would keep waiting.
        setState(State::finished);
        return;
    }
    setState(State::executing);
    main();
}

void MornelAsyncOperation::main() { run(); }

} // namespace Mornel
