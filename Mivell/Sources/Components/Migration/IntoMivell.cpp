/*
 * Merges JSON objects one level deep: a key the target already has keeps its whole value, null
 * included.
 */
#include "Mivell/Sources/Components/Migration/IntoMivell.hpp"

namespace Mivell::Migration::detail {

void fillMissingMembers(Foundation::AnyJSON::Object& target, const Foundation::AnyJSON::Object& defaults) {
    for (const auto& [key, value] : defaults)
        if (target.find(key) == target.end()) target.emplace(key, value);
}

} // namespace Mivell::Migration::detail
