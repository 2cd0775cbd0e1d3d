#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace UIKit {

// A font: a face of one of the app's font families ("Muli", "Josefin Sans",
// "Montserrat") or of the system font, at a size in points. Each family is
// drawn with its own packaged faces, each cut with the face of its weight; the
// system font, and any letter a family lacks, with Lato (see TextLayout).
class UIFont {
public:
    // Weights as the platform numbers them (compared exactly).
    struct Weight {
        static constexpr CGFloat ultraLight = -0.8;
        static constexpr CGFloat thin = -0.6;
        static constexpr CGFloat light = -0.4;
        static constexpr CGFloat regular = 0;
        static constexpr CGFloat medium = 0.23;
        static constexpr CGFloat semibold = 0.3;
        static constexpr CGFloat bold = 0.4;
        static constexpr CGFloat heavy = 0.56;
        static constexpr CGFloat black = 0.62;
    };

    // The face with this PostScript-style name ("Muli-SemiBold",
    // "JosefinSans-Thin", "Montserrat-Black"), or none when
    // no such face exists. The style suffix is matched without regard to case,
    // so "Muli-Semibold" and "Muli-SemiBold" name one face.
    static std::shared_ptr<const UIFont> named(const std::string& name, CGFloat size);
    static std::shared_ptr<const UIFont> systemFont(CGFloat size, CGFloat weight = Weight::regular);
    static std::shared_ptr<const UIFont> boldSystemFont(CGFloat size);
    // The text styles the screens ask for by role.
    static std::shared_ptr<const UIFont> preferredHeadline();
    static std::shared_ptr<const UIFont> preferredSubheadline();
    // The face names a family offers (empty for an unknown family).
    static std::vector<std::string> fontNames(const std::string& familyName);
    static std::vector<std::string> familyNames();

    const std::string& fontName() const { return name_; }
    const std::string& familyName() const { return family_; }
    CGFloat pointSize() const { return size_; }
    CGFloat weight() const { return weight_; }
    bool isBold() const { return weight_ >= Weight::semibold; }
    bool isSystemFont() const { return system_; }
    // The same face at another size.
    std::shared_ptr<const UIFont> withSize(CGFloat size) const;

    // Metrics from the face, in points.
    CGFloat ascender() const;
    CGFloat descender() const; // negative: below the baseline
    CGFloat lineHeight() const;

    // The weight of the packaged face that draws this font (100...900).
    int renderedWeight() const;

    bool operator==(const UIFont& other) const {
        return name_ == other.name_ && size_ == other.size_;
    }
    std::size_t hash() const;

private:
    UIFont(std::string name, std::string family, CGFloat size, CGFloat weight, bool system)
        : name_(std::move(name)), family_(std::move(family)), size_(size), weight_(weight), system_(system) {}

    std::string name_;
    std::string family_;
    CGFloat size_ = 0;
    CGFloat weight_ = 0;
    bool system_ = false;
};

using UIFontPtr = std::shared_ptr<const UIFont>;

} // namespace UIKit
