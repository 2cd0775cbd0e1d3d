/*
 * Provides the coding keys of the test state's parts and the helpers that build a store and carry
 * one action through to the end of its tracking.
 */
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

namespace AnalyticsTests {

const Foundation::CodingKeys<Settings>& Settings::codingKeys() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const Foundation::CodingKeys<Settings> keys{{"greeting", &Settings::greeting}};
    return keys;
}

const Foundation::CodingKeys<Container>& Container::codingKeys() {
    static const Foundation::CodingKeys<Container> keys{{"names", &Container::names}};
    return keys;
}

std::unique_ptr<Store> makeStore(std::shared_ptr<Manager> manager, TestState initial) {
    return std::make_unique<Store>(
        std::vector<Vornic::Interceptor>{Mivell::analyticsInterceptor()}, [initial] { return initial; },
        [manager](Vornic::DispatchFunction, Store::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            dependencies->manager = manager;
            return dependencies;
        });
}

void dispatchAndSettle(Store& store, const Mivell::AnalyticsManagerImpl& analytics, Vornic::DispatchablePtr action) {
    auto promise = store.dispatch(std::move(action));
    // The promise comes first: draining earlier could find the job not yet queued. A failed wait
    // leaves just this function, and the calling test goes on.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    analytics.waitUntilIdle();
}

} // namespace AnalyticsTests
