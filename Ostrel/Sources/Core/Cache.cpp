/*
 * Supplies what one cache level needs by default: random request tokens, a search that finds at
 * most itself, and chaining.
 */
#include "Ostrel/Sources/Core/Cache.hpp"

#include "Ostrel/Sources/Core/ComposedCache.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

namespace Ostrel {

std::string makeToken() { return Foundation::UUID().uuidString(); }

std::vector<std::shared_ptr<Cache>> Cache::underlyingCaches(const std::function<bool(const Cache&)>& matches) {
    // shared_from_this needs a shared_ptr that already owns this cache; without one it throws.
    if (matches(*this)) return {shared_from_this()};
    return {};
}

std::shared_ptr<Cache> Cache::composed(std::shared_ptr<Cache> other) {
    return std::make_shared<ComposedCache>(shared_from_this(), std::move(other));
}

} // namespace Ostrel
