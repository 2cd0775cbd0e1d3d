#include "Mornel/Sources/Concurrency/MornelAsyncOperation.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Mornel {

std::string_view MornelAsyncOperation::rawValue(State state) {
    switch (state) {
    case State::ready: return "isReady";
    case State::executing: return "isExecuting";
    case State::finished: return "isFinished";
    }
    return "isReady";
}

std::optional<MornelAsyncOperation::State> MornelAsyncOperation::stateFromRawValue(std::string_view raw) {
    for (State state : {State::ready, State::executing, State::finished})
        if (rawValue(state) == raw) return state;
    return std::nullopt;
}

MornelAsyncOperation::State MornelAsyncOperation::state() const { return state_.load(); }

void MornelAsyncOperation::setState(State newState) {
    const State oldState = state_.load();
    willChangeValue(rawValue(oldState));
    willChangeValue(rawValue(newState));
    state_.store(newState);
    didChangeValue(rawValue(oldState));
    didChangeValue(rawValue(state()));
}

void MornelAsyncOperation::run() { Runtime::fatalError("Implement this method"); }

void MornelAsyncOperation::start() {
    if (isCancelled()) {
        setState(State::finished);
        return;
    }
    setState(State::executing);
    main();
}

void MornelAsyncOperation::main() { run(); }

} // namespace Mornel
