#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Mivell {

// The look of one view of the consent screens: an identifier standing for the
// look and the function that gives a view that look. Records compare and hash
// by identifier alone.
template <class... Args>
struct ElementStyle {
    std::string id;
    std::function<void(Args...)> style;

    void operator()(Args... args) const {
        if (style) style(std::forward<Args>(args)...);
    }
    friend bool operator==(const ElementStyle& a, const ElementStyle& b) { return a.id == b.id; }
    std::size_t hashValue() const { return std::hash<std::string>{}(id); }
};

// Extra values a text view style reads (the link address under "pp").
using TextStyleValues = std::map<std::string, std::any>;
// The values of a text that links the privacy notice: none without its address.
inline TextStyleValues privacyNoticeLink(const std::optional<Foundation::URL>& url) {
    if (!url) return {};
    return {{"pp", *url}};
}

using UILabelStyle = ElementStyle<UIKit::UILabel&, const std::string&>;
using UISwitchStyle = ElementStyle<UIKit::UISwitch&>;
using UIButtonStyle = ElementStyle<UIKit::UIButton&, const std::string&>;
using UIViewStyle = ElementStyle<UIKit::UIView&>;
using UIImageViewStyle = ElementStyle<UIKit::UIImageView&>;
using UITextViewStyle = ElementStyle<UIKit::UITextView&, const std::string&, const TextStyleValues&>;
// The flag is the button's state (for the expand button: expanded).
using ImageButtonStyle = ElementStyle<SardelElements::ImageButton&, bool>;

} // namespace Mivell
