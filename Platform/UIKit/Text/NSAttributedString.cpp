/*
 * Keeps a text beside a list of attribute runs, in byte offsets, that stay in order and cover the
 * text without gaps or overlaps. Construction starts with one run, or none for empty text;
 * appending and laying attributes over a range rebuild the list and finish in normalize(), which
 * joins equal neighbours. Lookups scan the runs from the front.
 */
#include "Platform/UIKit/Text/NSAttributedString.hpp"

#include <algorithm>

namespace UIKit {

bool NSAttributes::operator==(const NSAttributes& o) const {
    // Fonts compare by value, so runs holding separate but equal font objects can still be joined.
    bool fontsEqual = (!font && !o.font) || (font && o.font && *font == *o.font);
    return fontsEqual && foregroundColor == o.foregroundColor && backgroundColor == o.backgroundColor &&
           kern == o.kern && paragraphStyle == o.paragraphStyle && underlineStyle == o.underlineStyle &&
           link == o.link && baselineOffset == o.baselineOffset;
}

NSAttributes NSAttributes::merged(const NSAttributes& o) const {
    NSAttributes r = *this;
    if (o.font) r.font = o.font;
    if (o.foregroundColor) r.foregroundColor = o.foregroundColor;
    if (o.backgroundColor) r.backgroundColor = o.backgroundColor;
    if (o.kern) r.kern = o.kern;
    if (o.paragraphStyle) r.paragraphStyle = o.paragraphStyle;
    // Here none, like a zero baseline offset below, counts as unset, so merging can add or change
    // an underline but not remove one.
    if (o.underlineStyle != NSUnderlineStyle::none) r.underlineStyle = o.underlineStyle;
    if (o.link) r.link = o.link;
    if (o.baselineOffset != 0) r.baselineOffset = o.baselineOffset;
    return r;
}

NSAttributedString::NSAttributedString(std::string text, NSAttributes attributes) : text_(std::move(text)) {
    if (!text_.empty()) runs_.push_back({0, text_.size(), std::move(attributes)});
}

void NSAttributedString::append(const NSAttributedString& other) {
    // Taken before the text grows, since the appended runs shift by the old length.
    std::size_t offset = text_.size();
    text_ += other.text_;
    for (auto run : other.runs_) {
        run.location += offset;
        runs_.push_back(std::move(run));
    }
    normalize();
}

void NSAttributedString::addAttributes(const NSAttributes& attributes, std::size_t location, std::size_t length) {
    location = std::min(location, text_.size());
    std::size_t end = std::min(text_.size(), location + length);
    if (location >= end) return;
    std::vector<Run> out;
    for (const auto& run : runs_) {
        std::size_t a = run.location, b = run.location + run.length;
        if (b <= location || a >= end) {
            out.push_back(run);
            continue;
        }
        // A run splits into up to three pieces: laying attributes over [3, 6) of a run [0, 10)
        // gives [0, 3) unchanged, [3, 6) merged and [6, 10) unchanged.
        if (a < location) out.push_back({a, location - a, run.attributes});
        std::size_t ia = std::max(a, location), ib = std::min(b, end);
        out.push_back({ia, ib - ia, run.attributes.merged(attributes)});
        if (b > end) out.push_back({end, b - end, run.attributes});
    }
    runs_ = std::move(out);
    normalize();
}

NSAttributes NSAttributedString::attributesAt(std::size_t location) const {
    for (const auto& run : runs_)
        if (location >= run.location && location < run.location + run.length) return run.attributes;
    // Reached for empty text or an offset at or past the end.
    return {};
}

std::optional<std::string> NSAttributedString::linkAt(std::size_t location) const {
    return attributesAt(location).link;
}

std::optional<NSParagraphStyle> NSAttributedString::paragraphStyle() const {
    for (const auto& run : runs_)
        if (run.attributes.paragraphStyle) return run.attributes.paragraphStyle;
    return std::nullopt;
}

void NSAttributedString::normalize() {
    std::vector<Run> out;
    for (auto& run : runs_) {
        if (run.length == 0) continue;
        // Runs {0, 2} and {2, 3} with equal attributes become {0, 5}.
        if (!out.empty() && out.back().attributes == run.attributes &&
            out.back().location + out.back().length == run.location)
            out.back().length += run.length;
        else
            out.push_back(run);
    }
    runs_ = std::move(out);
}

} // namespace UIKit
