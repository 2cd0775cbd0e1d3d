#pragma once

#include "Platform/Dispatch/DispatchQoS.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <string>
#include <type_traits>
#include <utility>

namespace Mornel {

namespace detail {

// The queue and nesting check of one Synchronized value.
class SynchronizationQueue {
public:
    // Label: "Synchronized " + type text + " - " + a new upper-case UUID.
    SynchronizationQueue(const std::string& typeText, Dispatch::DispatchQoS qos);

    Dispatch::DispatchQueue& queue() const { return queue_; }
    // Stops the program with `message` when the caller runs inside a block of
    // this same queue.
    void checkNotNested(const char* message) const;

private:
    Dispatch::DispatchSpecificKey<std::string> key_;
    mutable Dispatch::DispatchQueue queue_;  // a handle: using it does not change this object
};

} // namespace detail

// A value guarded by a private concurrent queue: reads run side by side, a
// write runs alone (a barrier). A read or write from inside a block of the
// same value stops the program ("Nested read blocks are not allowed",
// "Nested write blocks are not allowed"); blocks may use other values freely.
template <class T>
class Synchronized {
public:
    Synchronized(T value, Dispatch::DispatchQoS qos)
        : synchronization_(Foundation::typeName<T>(), qos), value_(std::move(value)) {}
    Synchronized(const Synchronized&) = delete;
    Synchronized& operator=(const Synchronized&) = delete;

    const Dispatch::DispatchQueue& synchronizationQueue() const { return synchronization_.queue(); }

    // Runs `block` with the value, alongside other reads; returns its result.
    template <class Block>
    auto read(Block&& block) const {
        synchronization_.checkNotNested("Nested read blocks are not allowed");
        return synchronization_.queue().sync([&] { return block(static_cast<const T&>(value_)); });
    }

    // Runs `block` with the value for change, alone; returns its result.
    template <class Block>
    auto write(Block&& block) {
        synchronization_.checkNotNested("Nested write blocks are not allowed");
        return synchronization_.queue().sync(Dispatch::DispatchWorkItemFlags::barrier, [&] { return block(value_); });
    }

    // The value without any protection: the caller takes on the synchronisation.
    T& unsafe() { return value_; }
    const T& unsafe() const { return value_; }

private:
    detail::SynchronizationQueue synchronization_;
    T value_;
};

} // namespace Mornel
