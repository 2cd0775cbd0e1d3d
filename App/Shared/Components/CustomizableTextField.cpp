/*
 * Works out where a text field draws its text, edits it and shows its clear button by shrinking
 * the bounds it is given.
 */
#include "App/Shared/Components/CustomizableTextField.hpp"

namespace Components {

UIKit::CGRect CustomizableTextField::textRect(UIKit::CGRect bounds) const {
    const auto insets = textInsets.value_or(UIKit::UIEdgeInsets{});
    return {bounds.origin.x + insets.left, bounds.origin.y + insets.top,
            bounds.size.width - (insets.left + insets.right), bounds.size.height - (insets.top + insets.bottom)};
}

UIKit::CGRect CustomizableTextField::editingRect(UIKit::CGRect bounds) const {
    const auto insets = editingInsets.value_or(UIKit::UIEdgeInsets{});
    // Bounds 200 wide with a left inset of 8 leave 200 - (8 + 19 + 10) = 163, so the text ends at
    // 171, 5 points before the button at 176.
    return {bounds.origin.x + insets.left, bounds.origin.y + insets.top,
            bounds.size.width - (insets.left + clearButtonRect(bounds).size.width + 10),
            bounds.size.height - (insets.top + insets.bottom)};
}

UIKit::CGRect CustomizableTextField::clearButtonRect(UIKit::CGRect bounds) const {
    constexpr UIKit::CGFloat side = 19;
    return {bounds.origin.x + bounds.size.width - 5 - side, bounds.origin.y + (bounds.size.height - side) / 2, side,
            side};
}

} // namespace Components
