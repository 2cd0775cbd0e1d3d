#pragma once

#include "Platform/UIKit/Controls/UIButton.hpp"

#include <functional>
#include <map>
#include <memory>

namespace SardelElements {

// A platform button whose whole opacity is a value kept per state (a state
// without its own value takes the normal one's, as titles do), with its own
// handler for a touch up inside.
class StateValueButton : public UIKit::UIButton {
public:
    void setValue(UIKit::CGFloat value, UIKit::UIControlState state);
    UIKit::CGFloat value(UIKit::UIControlState state) const;
    // Called on every touch up inside, after the control's own actions.
    void onTouchUpInside(std::function<void()> handler);

protected:
    StateValueButton(UIKit::CGRect frame, std::map<UIKit::UIControlState, UIKit::CGFloat> values);
    void stateDidChange() override;

private:
    std::map<UIKit::UIControlState, UIKit::CGFloat> values_;
    std::shared_ptr<Foundation::NSObject> target_;
    std::function<void()> handler_;
};

// A button that shows a title (plain or attributed) and fades to 0.4 while
// highlighted. Its title label wraps onto any number of lines and shrinks
// its font to half to fit the width; the background colour and the corner
// radius are set on the button itself.
class TextButton : public StateValueButton {
public:
    explicit TextButton(UIKit::CGRect frame = UIKit::CGRect());
    void setCornerRadius(UIKit::CGFloat radius);
};

// A button that shows an image per state at the image's own size (plus its
// insets), without the platform's highlight dimming; its opacity per state
// (1 unless set) is its only highlight.
class ImageButton : public StateValueButton {
public:
    explicit ImageButton(UIKit::CGRect frame = UIKit::CGRect());
};

} // namespace SardelElements
