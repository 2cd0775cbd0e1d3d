#pragma once

#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Text/UIFont.hpp"

#include <optional>
#include <string>
#include <vector>

namespace UIKit {

enum class NSTextAlignment { left, center, right, justified, natural };
enum class NSLineBreakMode { byWordWrapping, byCharWrapping, byClipping, byTruncatingHead, byTruncatingTail, byTruncatingMiddle };

struct NSParagraphStyle {
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
    CGFloat lineSpacing = 0;        // extra points between lines
    CGFloat lineHeightMultiple = 0; // 0: the font's own line height
    CGFloat paragraphSpacing = 0;   // extra points after each paragraph
    CGFloat firstLineHeadIndent = 0;
    bool operator==(const NSParagraphStyle&) const = default;
};

enum class NSUnderlineStyle { none, single, thick, double_ };

// The attributes of a run of text; unset ones take the drawing view's own.
struct NSAttributes {
    UIFontPtr font;
    std::optional<UIColor> foregroundColor;
    std::optional<UIColor> backgroundColor;
    std::optional<CGFloat> kern;
    std::optional<NSParagraphStyle> paragraphStyle;
    NSUnderlineStyle underlineStyle = NSUnderlineStyle::none;
    std::optional<std::string> link;
    CGFloat baselineOffset = 0;

    bool operator==(const NSAttributes& other) const;
    // The attributes of `other` laid over these (set ones win).
    NSAttributes merged(const NSAttributes& other) const;
};

// UTF-8 text whose ranges (in bytes) carry attributes. A run covers the range
// until the next run; the first paragraph style found applies to the whole text.
class NSAttributedString {
public:
    struct Run {
        std::size_t location = 0;
        std::size_t length = 0;
        NSAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    NSAttributedString() = default;
    explicit NSAttributedString(std::string text, NSAttributes attributes = {});

    const std::string& string() const { return text_; }
    std::size_t length() const { return text_.size(); }
    const std::vector<Run>& runs() const { return runs_; }

    void append(const NSAttributedString& other);
    // Lays `attributes` over the bytes [location, location + length): set
    // attributes replace those of the range, the rest stay.
    void addAttributes(const NSAttributes& attributes, std::size_t location, std::size_t length);
    // The attributes at a byte offset.
    NSAttributes attributesAt(std::size_t location) const;
    // The link at a byte offset, if any.
    std::optional<std::string> linkAt(std::size_t location) const;
    std::optional<NSParagraphStyle> paragraphStyle() const;

    bool operator==(const NSAttributedString&) const = default;

private:
    void normalize();
    std::string text_;
    std::vector<Run> runs_;
};

} // namespace UIKit
