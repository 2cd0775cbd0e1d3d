#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

namespace Mornel {

// 1.0 for true, 0.0 for false.
inline UIKit::CGFloat cgFloat(bool value) {
    return value ? 1.0 : 0.0;
}

// A value with two coordinates of one `Element` type, built as zero and then
// written dimension by dimension. Points (x, y) and sizes (width, height) adopt it.
template <class T>
struct TwoDimensionalElement;

template <>
struct TwoDimensionalElement<UIKit::CGPoint> {
    using Element = UIKit::CGFloat;
    static Element& firstDimension(UIKit::CGPoint& p) { return p.x; }
    static Element& secondDimension(UIKit::CGPoint& p) { return p.y; }
    static Element firstDimension(const UIKit::CGPoint& p) { return p.x; }
    static Element secondDimension(const UIKit::CGPoint& p) { return p.y; }
};

template <>
struct TwoDimensionalElement<UIKit::CGSize> {
    using Element = UIKit::CGFloat;
    static Element& firstDimension(UIKit::CGSize& s) { return s.width; }
    static Element& secondDimension(UIKit::CGSize& s) { return s.height; }
    static Element firstDimension(const UIKit::CGSize& s) { return s.width; }
    static Element secondDimension(const UIKit::CGSize& s) { return s.height; }
};

template <class T>
concept TwoDimensional = requires { typename TwoDimensionalElement<T>::Element; } && std::default_initializable<T>;

template <TwoDimensional T>
using ElementOf = typename TwoDimensionalElement<T>::Element;

template <class T>
concept SignedTwoDimensional = TwoDimensional<T> && std::is_signed_v<ElementOf<T>>;

template <class T>
concept FloatingTwoDimensional = TwoDimensional<T> && std::floating_point<ElementOf<T>>;

template <class T, class U>
concept SameElement = TwoDimensional<T> && TwoDimensional<U> && std::same_as<ElementOf<T>, ElementOf<U>>;

namespace detail {
template <TwoDimensional T>
T made(ElementOf<T> first, ElementOf<T> second) {
    T result{};
    TwoDimensionalElement<T>::firstDimension(result) = first;
    TwoDimensionalElement<T>::secondDimension(result) = second;
    return result;
}
template <TwoDimensional T>
ElementOf<T> first(const T& value) {
    return TwoDimensionalElement<T>::firstDimension(value);
}
template <TwoDimensional T>
ElementOf<T> second(const T& value) {
    return TwoDimensionalElement<T>::secondDimension(value);
}
} // namespace detail

// A pair of scalars (p, q) applies p to the first dimension and q to the second.
template <class E>
using ScalarPair = std::pair<E, E>;

// Arithmetic on points and sizes, with a scalar, a pair of scalars or another
// two-dimensional value. The result has the type of the two-dimensional operand
// on the left (a point plus a size is a point). These live in namespace Mornel:
// code outside it brings them in with `using namespace Mornel::GeometryOperators;`.
inline namespace GeometryOperators {

template <SignedTwoDimensional T>
T operator+(const T& a, ElementOf<T> s) { return detail::made<T>(detail::first(a) + s, detail::second(a) + s); }
template <SignedTwoDimensional T>
T operator+(ElementOf<T> s, const T& a) { return detail::made<T>(s + detail::first(a), s + detail::second(a)); }
template <SignedTwoDimensional T>
T operator-(const T& a, ElementOf<T> s) { return detail::made<T>(detail::first(a) - s, detail::second(a) - s); }
template <SignedTwoDimensional T>
T operator*(const T& a, ElementOf<T> s) { return detail::made<T>(detail::first(a) * s, detail::second(a) * s); }
template <SignedTwoDimensional T>
T operator*(ElementOf<T> s, const T& a) { return detail::made<T>(s * detail::first(a), s * detail::second(a)); }
template <FloatingTwoDimensional T>
T operator/(const T& a, ElementOf<T> s) { return detail::made<T>(detail::first(a) / s, detail::second(a) / s); }

template <SignedTwoDimensional T>
T operator+(const T& a, const ScalarPair<ElementOf<T>>& pq) {
    return detail::made<T>(detail::first(a) + pq.first, detail::second(a) + pq.second);
}
template <SignedTwoDimensional T>
T operator+(const ScalarPair<ElementOf<T>>& pq, const T& a) {
    return detail::made<T>(pq.first + detail::first(a), pq.second + detail::second(a));
}
template <SignedTwoDimensional T>
T operator-(const T& a, const ScalarPair<ElementOf<T>>& pq) {
    return detail::made<T>(detail::first(a) - pq.first, detail::second(a) - pq.second);
}
template <SignedTwoDimensional T>
T operator*(const T& a, const ScalarPair<ElementOf<T>>& pq) {
    return detail::made<T>(detail::first(a) * pq.first, detail::second(a) * pq.second);
}
template <SignedTwoDimensional T>
T operator*(const ScalarPair<ElementOf<T>>& pq, const T& a) {
    return detail::made<T>(pq.first * detail::first(a), pq.second * detail::second(a));
}
template <FloatingTwoDimensional T>
T operator/(const T& a, const ScalarPair<ElementOf<T>>& pq) {
    return detail::made<T>(detail::first(a) / pq.first, detail::second(a) / pq.second);
}

template <SignedTwoDimensional T, class U>
    requires SameElement<T, U>
T operator+(const T& a, const U& b) {
    return detail::made<T>(detail::first(a) + detail::first(b), detail::second(a) + detail::second(b));
}
template <SignedTwoDimensional T, class U>
    requires SameElement<T, U>
T operator-(const T& a, const U& b) {
    return detail::made<T>(detail::first(a) - detail::first(b), detail::second(a) - detail::second(b));
}
template <SignedTwoDimensional T, class U>
    requires SameElement<T, U>
T operator*(const T& a, const U& b) {
    return detail::made<T>(detail::first(a) * detail::first(b), detail::second(a) * detail::second(b));
}
template <FloatingTwoDimensional T, class U>
    requires SameElement<T, U>
T operator/(const T& a, const U& b) {
    return detail::made<T>(detail::first(a) / detail::first(b), detail::second(a) / detail::second(b));
}

} // namespace GeometryOperators

// The midpoint (midX, midY) of the rectangle, read normalised.
UIKit::CGPoint center(const UIKit::CGRect& rect);
// origin x + width and origin y + height as stored (a negative size is not normalised).
UIKit::CGFloat rightEdge(const UIKit::CGRect& rect);
UIKit::CGFloat bottomEdge(const UIKit::CGRect& rect);
// Inset by base × dx horizontally and base × dy vertically, base being the
// smaller of the (non-negative) width and height.
UIKit::CGRect relativeInsetBy(const UIKit::CGRect& rect, UIKit::CGFloat dx, UIKit::CGFloat dy);
// The rectangle of the given size around the centre.
UIKit::CGRect rectWithSize(UIKit::CGSize size, UIKit::CGPoint center);

// (width × scale, height × scale): the size in pixels at that scale.
UIKit::CGSize pixelSize(UIKit::CGSize size, UIKit::CGFloat scale);
// "<width>x<height>", each number as the platform writes a double: the
// shortest text that reads back the same, with ".0" for whole numbers ("10.0x20.5").
std::string description(UIKit::CGSize size);
// The square size (d, d).
UIKit::CGSize sizeWithDimension(UIKit::CGFloat dimension);

} // namespace Mornel
