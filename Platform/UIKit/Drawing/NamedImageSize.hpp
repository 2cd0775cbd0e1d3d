#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Foundation {
class Bundle;
}

namespace UIKit {

// The size UIImage::named gives the same image, read from the header of the
// file it would decode, without decoding it: for a caller that needs the size
// long before the picture. None when there is no such file or its header is
// not a PNG's; the file may still fail to decode later.
std::optional<CGSize> sizeOfNamedImage(const std::string& name,
                                       const std::shared_ptr<Foundation::Bundle>& bundle = nullptr);

} // namespace UIKit
