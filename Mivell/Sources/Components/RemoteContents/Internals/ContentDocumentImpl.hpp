#pragma once

#include "Mivell/Sources/Components/RemoteContents/Internals/JSONReading.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentReading.hpp"

#include <string>
#include <vector>

namespace Mivell {

struct ContentDocument::Impl {
    Internals::Json root;
    // Member names that the text gives more than once.
    std::vector<std::string> duplicatedKeys;
};

namespace Internals {

struct ContentArray {
    const Json& array;
};

} // namespace Internals
} // namespace Mivell
