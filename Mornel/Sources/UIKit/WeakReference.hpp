#pragma once

#include <memory>

namespace Mornel {

// Holds an object without keeping it alive; once the object is destroyed,
// value() reads as none.
template <class T>
class WeakReference {
public:
    explicit WeakReference(const std::shared_ptr<T>& object) : value_(object) {}

    std::shared_ptr<T> value() const { return value_.lock(); }
    void setValue(const std::shared_ptr<T>& object) { value_ = object; }

private:
    std::weak_ptr<T> value_;
};

} // namespace Mornel
