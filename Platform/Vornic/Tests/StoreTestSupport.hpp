/*
 * Shared fixtures for the store tests: a small state with a log, an action that appends to it, an
 * executor run by hand, and helpers that build a store and wait for promises. The waiting helpers
 * pump the main queue, because updates are applied there and a plain blocking wait on the main
 * thread would hold them up.
 */
#pragma once

#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace VornicTests {

struct Counter : Vornic::State {
    std::vector<int> log;
    int total = 0;
    bool operator==(const Counter&) const = default;
};

struct Dependencies : Vornic::SideEffectDependencyContainer {
    Vornic::DispatchFunction dispatch;
    std::function<std::shared_ptr<const Counter>()> getState;
};

using TestStore = Vornic::Store<Counter, Dependencies>;

// Appends a value to the log.
struct Append : Vornic::StateUpdater<Counter> {
    explicit Append(int v) : value(v) {}
    int value;
    void updateState(Counter& state) const override {
        state.log.push_back(value);
        state.total += value;
    }
};

// Runs its blocks only when the test says so.
class ManualExecutor : public Vornic::Executor {
public:
    void execute(std::function<void()> block) override {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    // Runs the blocks on the calling thread in the order they came, and goes on with blocks added
    // meanwhile until none is left.
    void runAll() {
        for (;;) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex_);
                if (blocks_.empty()) return;
                block = std::move(blocks_.front());
                blocks_.pop_front();
            }
            // Called with the mutex released, so a block may itself call execute without a
            // deadlock.
            block();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> blocks_;
};

// Hands the store's own dispatch and state reader on, so tests can reach both through the
// dependencies.
inline TestStore::DependenciesFactory plainDependencies() {
    return [](Vornic::DispatchFunction dispatch, TestStore::GetState getState) {
        auto dependencies = std::make_shared<Dependencies>();
        dependencies->dispatch = std::move(dispatch);
        dependencies->getState = std::move(getState);
        return dependencies;
    };
}

inline std::unique_ptr<TestStore> makeStore(std::vector<Vornic::Interceptor> interceptors = {}, Counter initial = {}) {
    return std::make_unique<TestStore>(std::move(interceptors), [initial] { return initial; }, plainDependencies());
}

// Pumps the main queue until the promise settles (a few seconds at most).
template <class T>
bool settles(const Promises::Promise<T>& promise, double seconds = 10) {
    // Settled covers rejection too, so callers check the outcome separately.
    return TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }, seconds);
}
template <class T>
bool settles(const Vornic::Dispatched<T>& dispatched, double seconds = 10) {
    // Asks the handle for its promise, which matters to tests about outcomes nobody has asked for.
    return settles(dispatched.promise(), seconds);
}

} // namespace VornicTests
