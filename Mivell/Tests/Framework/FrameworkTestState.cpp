/*
 * Ties the one field of each small test record to its JSON key, through a table built on first use
 * and then shared by later calls, and builds a store with no interceptors whose initial-state
 * function hands out a copy of the given state.
 */
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"

namespace FrameworkTests {

const Foundation::CodingKeys<TestSettings>& TestSettings::codingKeys() {
    static const Foundation::CodingKeys<TestSettings> keys{{"greeting", &TestSettings::greeting}};
    return keys;
}

const Foundation::CodingKeys<TestContainer>& TestContainer::codingKeys() {
    static const Foundation::CodingKeys<TestContainer> keys{{"names", &TestContainer::names}};
    return keys;
}

const Foundation::CodingKeys<OtherContainer>& OtherContainer::codingKeys() {
    static const Foundation::CodingKeys<OtherContainer> keys{{"count", &OtherContainer::count}};
    return keys;
}

std::unique_ptr<TestStore> makeStore(TestAppState initial) {
    return std::make_unique<TestStore>(
        std::vector<Vornic::Interceptor>{}, [initial] { return initial; },
        [](Vornic::DispatchFunction, TestStore::GetState) { return std::make_shared<TestDependencies>(); });
}

} // namespace FrameworkTests
