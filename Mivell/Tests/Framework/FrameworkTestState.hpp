#pragma once

#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <string>
#include <vector>

namespace FrameworkTests {

// A small remote-settings record and resource container for the slice's two types.
struct TestSettings {
    std::string greeting;
    static const Foundation::CodingKeys<TestSettings>& codingKeys();
    friend bool operator==(const TestSettings&, const TestSettings&) = default;
};

struct TestContainer {
    std::vector<std::string> names;
    static const Foundation::CodingKeys<TestContainer>& codingKeys();
    friend bool operator==(const TestContainer&, const TestContainer&) = default;
};

struct OtherContainer {
    int count = 0;
    static const Foundation::CodingKeys<OtherContainer>& codingKeys();
    friend bool operator==(const OtherContainer&, const OtherContainer&) = default;
};

using TestMivellState = Mivell::MivellState<TestSettings, TestContainer>;

// An app state with the framework slice and data of its own.
struct TestAppState : Mivell::StateWithMivell<TestAppState, TestSettings, TestContainer> {
    std::vector<int> userData;
};

// A state without the framework slice.
struct PlainState : Vornic::State {
    int value = 0;
};

struct TestDependencies : Vornic::SideEffectDependencyContainer {};

using TestStore = Vornic::Store<TestAppState, TestDependencies>;

std::unique_ptr<TestStore> makeStore(TestAppState initial = {});

} // namespace FrameworkTests
