#pragma once

#include "Platform/Foundation/Operations/Operation.hpp"

#include <atomic>
#include <optional>
#include <string_view>

namespace Mornel {

// An operation whose work goes on after start() returns: it stays executing
// (and keeps its slot in an operation queue) until the subclass writes the
// state `finished`. A subclass puts its work in run() (or overrides main()).
// The state may be written from any thread.
class MornelAsyncOperation : public Foundation::Operation {
public:
    // Each raw value is the name of the property whose change the state announces.
    using State = Foundation::OperationState;
    static std::string_view rawValue(State state);  // "isReady", "isExecuting", "isFinished"
    static std::optional<State> stateFromRawValue(std::string_view raw);

    MornelAsyncOperation() = default;

    virtual State state() const;
    // Announces will-change for the old and the new state's key, stores, then
    // did-change for both, in that order, even when the state does not change.
    virtual void setState(State state);
    // The work; every subclass overrides it (the base stops the program with
    // "Implement this method").
    virtual void run();

    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return state() == State::executing; }
    bool isFinished() const override { return state() == State::finished; }
    // Cancelled: finished at once, without running. Otherwise executing, then main().
    void start() override;
    // Calls run().
    void main() override;

private:
    std::atomic<State> state_{State::ready};
};

} // namespace Mornel
