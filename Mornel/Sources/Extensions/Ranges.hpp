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

} // namespace Mornel
