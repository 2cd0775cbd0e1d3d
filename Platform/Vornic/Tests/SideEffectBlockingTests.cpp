/*
 * Checks that side effects which block their threads cannot starve the ones that would release
 * them. Each waiter dispatches a second body that waits on a gate, and the gates are opened by
 * side effects dispatched last, so the store has to keep starting new bodies while many are
 * blocked. The actions share one vector of gates, which keeps its size throughout.
 */
#include "Platform/Vornic/Store.hpp"
#include "Platform/Vornic/Tests/StoreTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <memory>
#include <vector>

using namespace VornicTests;

namespace {

using Gates = std::vector<Promises::Promise<void>>;

// Blocks its thread until its gate opens, then records itself.
struct WaitForGate : Vornic::SideEffect<Counter, Dependencies> {
    WaitForGate(std::shared_ptr<Gates> g, int i) : gates(std::move(g)), index(i) {}
    std::shared_ptr<Gates> gates;
    int index;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>& context) const override {
        // A gate that fails ends the body with its error and leaves the log untouched.
        if (auto opened = (*gates)[index].wait(); !opened) return tl::unexpected(opened.error());
        return context.dispatch(Append(index)).wait();
    }
};

// Opens one gate.
struct OpenGate : Vornic::SideEffect<Counter, Dependencies> {
    OpenGate(std::shared_ptr<Gates> g, int i) : gates(std::move(g)), index(i) {}
    std::shared_ptr<Gates> gates;
    int index;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>&) const override {
        (*gates)[index].fulfill();
        return {};
    }
};

// Dispatches a WaitForGate and waits for it: two blocked bodies per gate.
struct WaitForWaiter : Vornic::SideEffect<Counter, Dependencies> {
    WaitForWaiter(std::shared_ptr<Gates> g, int i) : gates(std::move(g)), index(i) {}
    std::shared_ptr<Gates> gates;
    int index;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>& context) const override {
        return context.dispatch(WaitForGate(gates, index)).wait();
    }
};

} // namespace

TEST(StoreSideEffects, ManyBodiesBlockedOnLaterDispatchesAllFinish) {
    constexpr int count = 200;
    auto store = makeStore();
    auto gates = std::make_shared<Gates>(count);
    std::vector<Promises::Promise<void>> waiters;
    // With 200 gates up to 400 bodies can be blocked at once, an outer and an inner one for each.
    for (int i = 0; i < count; ++i) waiters.push_back(store->dispatch(WaitForWaiter(gates, i)));
    // The gates open only through side effects dispatched after every waiter.
    std::vector<Promises::Promise<void>> openers;
    // Gates open in reverse, so the earliest waiters are blocked the longest.
    for (int i = count - 1; i >= 0; --i) openers.push_back(store->dispatch(OpenGate(gates, i)));

    ASSERT_TRUE(settles(Promises::all(waiters), 60));
    ASSERT_TRUE(settles(Promises::all(openers), 5));
    auto log = store->getState()->log;
    // The order in which bodies finish is not fixed, so the test checks only that each index from
    // 0 to 199 appears once.
    std::sort(log.begin(), log.end());
    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i) expected[i] = i;
    EXPECT_EQ(log, expected);
}
