#pragma once

#include "Platform/UIKit/Text/NSAttributedString.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace AttributedText {

using UIKit::CGFloat;

// How a piece of text looks; unset parts are left to the view or to an outer style.
struct Style {
    UIKit::UIFontPtr font;
    std::optional<UIKit::UIColor> color;
    std::optional<UIKit::UIColor> backgroundColor;
    std::optional<UIKit::NSTextAlignment> alignment;
    std::optional<CGFloat> tracking;
    std::optional<CGFloat> lineSpacing;
    std::optional<CGFloat> lineHeightMultiple;
    std::optional<CGFloat> paragraphSpacing;
    std::optional<CGFloat> firstLineHeadIndent;
    std::optional<UIKit::NSLineBreakMode> lineBreakMode;
    UIKit::NSUnderlineStyle underline = UIKit::NSUnderlineStyle::none;
    CGFloat baselineOffset = 0;

    // The style as plain attributes (a paragraph style only when one of its parts is set).
    UIKit::NSAttributes attributes() const;
    // `text` with these attributes.
    UIKit::NSAttributedString apply(const std::string& text) const;
    // This style with the set parts of `other` laid over it.
    Style merged(const Style& other) const;
};

// What a tag does to the text between <tag> and </tag>: its style, and
// optionally a link made from the tagged text.
struct TagRule {
    std::string tag;
    Style style;
    std::function<std::optional<std::string>(const std::string& taggedText)> link;
};

// `markup` in `base`, with each tagged part styled by its rule (tags nest; an
// inner rule wins). The tags themselves are removed; a tag without a rule,
// and an unmatched closing tag, stay as text.
UIKit::NSAttributedString styled(const std::string& markup, const Style& base, const std::vector<TagRule>& rules);

// `text` in `base`, with the bytes [location, location + length) in `highlight`.
UIKit::NSAttributedString highlighted(const std::string& text, const Style& base, const Style& highlight,
                                      std::size_t location, std::size_t length);

// The size of the text laid out at `width` (0: unlimited), in whole points rounded up.
UIKit::CGSize sizeThatFits(const UIKit::NSAttributedString& text, CGFloat width, int numberOfLines = 0);

} // namespace AttributedText
