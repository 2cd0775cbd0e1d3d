#pragma once

#include <concepts>
#include <memory>
#include <utility>

namespace Mornel {

// A shared, mutable holder of one value: every copy of a Box refers to the same
// value, so a change through one copy is seen through all. Member access goes
// through to the value (box->member). Not synchronised.
template <class V>
class Box {
public:
    explicit Box(V value) : value_(std::make_shared<V>(std::move(value))) {}

    V& value() const { return *value_; }
    void setValue(V value) const { *value_ = std::move(value); }

    V& operator*() const { return *value_; }
    V* operator->() const { return value_.get(); }

    // Boxes compare by their values, not by identity.
    friend bool operator==(const Box& a, const Box& b)
        requires std::equality_comparable<V>
    {
        return *a.value_ == *b.value_;
    }
    friend bool operator<(const Box& a, const Box& b)
        requires requires(const V& x, const V& y) { { x < y } -> std::convertible_to<bool>; }
    {
        return *a.value_ < *b.value_;
    }
    friend bool operator<=(const Box& a, const Box& b)
        requires requires(const V& x, const V& y) { { x < y } -> std::convertible_to<bool>; }
    {
        return !(b < a);
    }
    friend bool operator>(const Box& a, const Box& b)
        requires requires(const V& x, const V& y) { { x < y } -> std::convertible_to<bool>; }
    {
        return b < a;
    }
    friend bool operator>=(const Box& a, const Box& b)
        requires requires(const V& x, const V& y) { { x < y } -> std::convertible_to<bool>; }
    {
        return !(a < b);
    }

private:
    std::shared_ptr<V> value_;
};

} // namespace Mornel
