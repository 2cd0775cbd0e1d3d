/*
 * Measures a button by the larger of its intrinsic size and its background image, for width and
 * height separately.
 */
#include "App/UI/Profile/ProfileStyles.hpp"

#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>

namespace ProfileStyles {

UIKit::CGSize naturalSize(const UIKit::UIButton& button) {
    auto size = button.intrinsicContentSize();
    if (auto image = button.backgroundImage(UIKit::UIControlState::normal())) {
        const auto picture = image->size();
        size = {std::max(size.width, picture.width), std::max(size.height, picture.height)};
    }
    // UIKit reports -1 for a missing intrinsic size, which becomes 0 here.
    return {std::max<UIKit::CGFloat>(size.width, 0), std::max<UIKit::CGFloat>(size.height, 0)};
}

} // namespace ProfileStyles
