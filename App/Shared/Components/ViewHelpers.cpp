/*
 * Sets the look shared by sheet cards and primary button titles, one by changing a view in place,
 * the other by returning a style.
 */
#include "App/Shared/Components/ViewHelpers.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"

namespace Components {

void styleCardContainer(UIKit::UIView& view) {
    view.setBackgroundColor(UIKit::UIColor::white());
    auto& layer = view.layer();
    layer.cornerRadius = 22;
    layer.shadowColor = UIKit::UIColor::displayP3(0, 0, 0, 0.35);
    layer.shadowOffset = UIKit::CGSize{0, 16};
    layer.shadowRadius = 52;
    // Clears any explicit shadow outline set earlier, so a restyled view does not keep one made
    // for another shape.
    layer.shadowPath.reset();
}

AttributedText::Style whiteBold18TextStyle() {
    AttributedText::Style style;
    style.font = muliBold(18);
    style.color = UIKit::UIColor::displayP3(1, 1, 1, 1);
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

} // namespace Components
