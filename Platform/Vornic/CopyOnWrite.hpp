#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace Vornic {

// A value that copies share until one of them is changed: copying is a
// reference-count increment, and mutate() copies the value first when another
// copy still refers to it. States hold their large parts (lists, containers of
// downloaded data) in one, so that the copy a state update makes and every
// snapshot handed to a reader stay cheap.
template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() : value_(std::make_shared<T>()) {}
    CopyOnWrite(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT: a value converts

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T& get() const { return *value_; }

    // The value for changing; copied first when it is shared.
    T& mutate() {
        if (value_.use_count() == 1) {
            // Pairs with the release of the last other owner, so that its reads
            // of the value happen before the change.
            std::atomic_thread_fence(std::memory_order_acquire);
        } else {
            value_ = std::make_shared<T>(*value_);
        }
        return *value_;
    }

    // Whether two copies still share one value.
    bool sharesValueWith(const CopyOnWrite& other) const { return value_ == other.value_; }

    friend bool operator==(const CopyOnWrite& a, const CopyOnWrite& b) {
        return a.value_ == b.value_ || *a.value_ == *b.value_;
    }

private:
    std::shared_ptr<T> value_;
};

} // namespace Vornic
