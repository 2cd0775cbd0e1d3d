#pragma once

namespace Mornel {

// The range shapes of the standard library, as plain values.
template <class B>
struct Range {                 // lowerBound ..< upperBound
    using Bound = B;
    B lowerBound;
    B upperBound;
};
template <class B>
struct ClosedRange {           // lowerBound ... upperBound
    using Bound = B;
    B lowerBound;
    B upperBound;
};
template <class B>
struct PartialRangeFrom {      // lowerBound ...
    using Bound = B;
    B lowerBound;
};
template <class B>
struct PartialRangeThrough {   // ... upperBound
    using Bound = B;
    B upperBound;
};
template <class B>
struct PartialRangeUpTo {      // ..< upperBound
    using Bound = B;
    B upperBound;
};

template <class B> Range(B, B) -> Range<B>;
template <class B> ClosedRange(B, B) -> ClosedRange<B>;
template <class B> PartialRangeFrom(B) -> PartialRangeFrom<B>;
template <class B> PartialRangeThrough(B) -> PartialRangeThrough<B>;
template <class B> PartialRangeUpTo(B) -> PartialRangeUpTo<B>;

// The label of the lookups that answer nothing instead of reaching outside
// their container: at(text, safe, 3), at(array, safe, index).
struct Safe {};
inline constexpr Safe safe{};

} // namespace Mornel
