#pragma once

#include <utility>

namespace Mornel {

// A default-constructible type that can be built by a block changing a default
// value in place: struct Settings : Mornel::Buildable<Settings> { ... };
// auto settings = Settings::build([](Settings& s) { s.volume = 3; });
template <class T>
struct Buildable {
    template <class Change>
    static T build(Change&& change) {
        T value{};
        std::forward<Change>(change)(value);
        return value;
    }
};

} // namespace Mornel
