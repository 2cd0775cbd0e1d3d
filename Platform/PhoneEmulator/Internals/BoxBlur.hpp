#pragma once

#include <cstdint>

namespace UIKit::Internals {

// Blurs `width` x `height` premultiplied ARGB pixels in place (rows `stride`
// words apart): three rounds of a box blur of `radius` pixels along the rows,
// then along the columns, an approximate Gaussian. Beyond the ends the edge
// pixels repeat, and each channel's sum of 2 * radius + 1 pixels is divided
// rounding down, so that every pass is exact and the result depends on
// nothing but the pixels and the radius.
void boxBlur(std::uint32_t* pixels, int width, int height, int stride, int radius);

} // namespace UIKit::Internals
