#pragma once

// An app state with the framework slice and nothing of its own, for running
// framework actions in a real store.
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

namespace StoreTestSupport {

struct EmptySettings {
    static const Foundation::CodingKeys<EmptySettings>& codingKeys() {
        static const Foundation::CodingKeys<EmptySettings> keys{};
        return keys;
    }
    friend bool operator==(const EmptySettings&, const EmptySettings&) = default;
};

struct EmptyContainer {
    static const Foundation::CodingKeys<EmptyContainer>& codingKeys() {
        static const Foundation::CodingKeys<EmptyContainer> keys{};
        return keys;
    }
    friend bool operator==(const EmptyContainer&, const EmptyContainer&) = default;
};

struct TestState : Mivell::StateWithMivell<TestState, EmptySettings, EmptyContainer> {};

} // namespace StoreTestSupport
