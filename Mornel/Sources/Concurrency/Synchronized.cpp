/*
 * Marks a private concurrent queue with its own label, so that a later read or write can tell
 * whether it already runs inside that queue.
 */
#include "Mornel/Sources/Concurrency/Synchronized.hpp"

#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Runtime/FatalError.hpp"

namespace Mornel::detail {

SynchronizationQueue::SynchronizationQueue(const std::string& typeText, Dispatch::DispatchQoS qos)
    : queue_("Synchronized " + typeText + " - " + Foundation::UUID().uuidString(), qos,
             Dispatch::DispatchQueue::Attributes::concurrent) {
    queue_.setSpecific(key_, std::optional<std::string>(queue_.label()));
}

void SynchronizationQueue::checkNotNested(const char* message) const {
    // No label means the caller is outside such a queue; the UUID keeps two values of one type
    // from matching.
    auto label = Dispatch::DispatchQueue::currentSpecific(key_);
    if (label && *label == queue_.label()) Runtime::fatalError(message);
}

} // namespace Mornel::detail
