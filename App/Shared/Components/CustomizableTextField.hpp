#pragma once

#include "Platform/UIKit/Controls/UITextField.hpp"

#include <optional>

namespace Components {

// A text field whose text and editing areas can be inset (absent insets count
// as none). While editing, the clear button and 10 points take the place of
// the right inset.
class CustomizableTextField : public UIKit::UITextField {
public:
    using UIKit::UITextField::UITextField;

    std::optional<UIKit::UIEdgeInsets> textInsets;
    std::optional<UIKit::UIEdgeInsets> editingInsets;

    UIKit::CGRect textRect(UIKit::CGRect bounds) const override;
    UIKit::CGRect editingRect(UIKit::CGRect bounds) const override;
    // Where the clear button sits: a 19-point square 5 points in from the
    // right edge, centred vertically (the platform field has no clear button
    // of its own to ask).
    UIKit::CGRect clearButtonRect(UIKit::CGRect bounds) const;
};

} // namespace Components
