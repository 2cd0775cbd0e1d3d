#pragma once

#include "Platform/Dispatch/DispatchQoS.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <map>
#include <memory>
#include <optional>

namespace Components {

// A dictionary for many threads: reads run together, synchronously, on the
// dictionary's concurrent queue; writes are asynchronous barriers on it, so a
// read issued after a write on the same thread sees the write. Never read
// from work already running on the dictionary's queue.
template <class Key, class Value>
class ConcurrentDictionary {
public:
    explicit ConcurrentDictionary(Dispatch::DispatchQoS qos)
        : inner_(std::make_shared<std::map<Key, Value>>()),
          queue_("vevu.zurevezeza-devezivavi", qos, Dispatch::DispatchQueue::Attributes::concurrent) {}

    std::optional<Value> operator[](const Key& key) const { return get(key); }

    // The value for `key`; nothing for a key never written.
    std::optional<Value> get(const Key& key) const {
        return queue_.sync([&]() -> std::optional<Value> {
            auto found = inner_->find(key);
            if (found == inner_->end()) return std::nullopt;
            return found->second;
        });
    }

    // Stores `value` for `key` in a barrier; does not wait for it.
    void set(const Key& key, Value value) {
        auto inner = inner_;
        queue_.async(Dispatch::DispatchWorkItemFlags::barrier,
                     [inner, key, value = std::move(value)]() mutable { (*inner)[key] = std::move(value); });
    }

    const Dispatch::DispatchQueue& queue() const { return queue_; }

private:
    // Shared with pending writes, which may run after the dictionary is gone.
    std::shared_ptr<std::map<Key, Value>> inner_;
    mutable Dispatch::DispatchQueue queue_;
};

} // namespace Components
