/*
 * Describes fonts as immutable shared objects and finds them by face name, by family, or by size
 * and weight. One static table of families and cuts answers both the name lookup and the listings.
 * System fonts stay outside that table: their names are built from the weight on request. Nothing
 * here opens a font file; a font carries its names, size and weight, and renderedWeight turns that
 * weight into the number of a packaged face.
 */
#include "Platform/UIKit/Text/UIFont.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace UIKit {

namespace {

struct Cut {
    const char* suffix;
    CGFloat weight;
};

// The app's families and their cuts, the ones its font files provide: the
// face name is the family's prefix, a dash and the cut's suffix.
struct Family {
    const char* name;   // as the font system lists it
    const char* prefix; // of the face names
    std::vector<Cut> cuts;
};

// Built on the first call and kept until the program ends. Row order is the order in which
// familyNames and fontNames list their results.
const std::vector<Family>& appFamilies() {
    using W = UIFont::Weight;
    static const std::vector<Family> families{
        {"Josefin Sans",
         "JosefinSans",
         {{"Bold", W::bold}, {"Light", W::light}, {"Regular", W::regular}, {"SemiBold", W::semibold}, {"Thin", W::thin}}},
        {"Montserrat",
         "Montserrat",
         {{"Black", W::black},
          {"Bold", W::bold},
          {"ExtraBold", W::heavy},
          {"ExtraLight", W::ultraLight},
          {"Light", W::light},
          {"Medium", W::medium},
          {"Regular", W::regular},
          {"SemiBold", W::semibold},
          {"Thin", W::thin}}},
        {"Muli",
         "Muli",
         {{"Bold", W::bold},
          {"ExtraBold", W::heavy},
          {"ExtraLight", W::ultraLight},
          {"Light", W::light},
          {"Regular", W::regular},
          {"SemiBold", W::semibold}}},
    };
    return families;
}

constexpr const char* kSystemFamily = "System";

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts are needed since std::tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Picks the named weight nearest to the given one: 0.5 is 0.1 from bold and 0.06 from heavy, so it
// gives "Heavy". On an exact tie the candidate found first stays.
const char* systemSuffix(CGFloat weight) {
    struct Named {
        CGFloat weight;
        const char* suffix;
    };
    static constexpr std::array<Named, 9> names{{{UIFont::Weight::ultraLight, "UltraLight"},
                                                 {UIFont::Weight::thin, "Thin"},
                                                 {UIFont::Weight::light, "Light"},
                                                 {UIFont::Weight::regular, "Regular"},
                                                 {UIFont::Weight::medium, "Medium"},
                                                 {UIFont::Weight::semibold, "Semibold"},
                                                 {UIFont::Weight::bold, "Bold"},
                                                 {UIFont::Weight::heavy, "Heavy"},
                                                 {UIFont::Weight::black, "Black"}}};
    const Named* best = &names[3];
    for (const auto& n : names)
        if (std::abs(n.weight - weight) < std::abs(best->weight - weight)) best = &n;
    return best->suffix;
}

} // namespace

// Splits at the first dash and matches the prefix exactly, the suffix without case. The stored
// name is rebuilt from the table, so "Muli-semibold" becomes "Muli-SemiBold" and both spellings
// compare and hash as one font. A name without a dash, a size of 0 or less, or a system name such
// as "System-Bold" gives null.
std::shared_ptr<const UIFont> UIFont::named(const std::string& name, CGFloat size) {
    auto dash = name.find('-');
    if (dash == std::string::npos || size <= 0) return nullptr;
    std::string_view prefix(name.data(), dash);
    std::string_view suffix(name.c_str() + dash + 1);
    for (const auto& family : appFamilies()) {
        if (prefix != family.prefix) continue;
        for (const auto& cut : family.cuts)
            if (equalsIgnoringCase(suffix, cut.suffix))
                return std::shared_ptr<const UIFont>(
                    new UIFont(std::string(family.prefix) + "-" + cut.suffix, family.name, size, cut.weight, false));
    }
    return nullptr;
}

// The name takes the nearest named weight, while the font keeps the weight exactly as passed.
// Unlike named, this never returns null and does not check the size.
std::shared_ptr<const UIFont> UIFont::systemFont(CGFloat size, CGFloat weight) {
    return std::shared_ptr<const UIFont>(
        new UIFont(std::string(kSystemFamily) + "-" + systemSuffix(weight), kSystemFamily, size, weight, true));
}

std::shared_ptr<const UIFont> UIFont::boldSystemFont(CGFloat size) { return systemFont(size, Weight::bold); }
std::shared_ptr<const UIFont> UIFont::preferredHeadline() { return systemFont(17, Weight::semibold); }
std::shared_ptr<const UIFont> UIFont::preferredSubheadline() { return systemFont(15, Weight::regular); }

// Expects the spaced family name, "Josefin Sans" and not "JosefinSans", in exact case. The names
// returned can be passed to named.
std::vector<std::string> UIFont::fontNames(const std::string& familyName) {
    std::vector<std::string> names;
    for (const auto& family : appFamilies())
        if (familyName == family.name)
            for (const auto& cut : family.cuts) names.push_back(std::string(family.prefix) + "-" + cut.suffix);
    return names;
}

std::vector<std::string> UIFont::familyNames() {
    std::vector<std::string> names;
    for (const auto& family : appFamilies()) names.emplace_back(family.name);
    return names;
}

std::shared_ptr<const UIFont> UIFont::withSize(CGFloat size) const {
    return std::shared_ptr<const UIFont>(new UIFont(name_, family_, size, weight_, system_));
}

int UIFont::renderedWeight() const {
    // The packaged family's cuts by weight: 100 hairline ... 900 black.
    if (weight_ <= -0.7) return 200;
    if (weight_ <= -0.5) return 100;
    if (weight_ <= -0.3) return 300;
    if (weight_ < 0.15) return 400;
    if (weight_ < 0.27) return 500;
    if (weight_ < 0.35) return 600;
    if (weight_ < 0.5) return 700;
    if (weight_ < 0.6) return 800;
    return 900;
}

// Uses the same two fields as operator==, so equal fonts have equal hashes.
std::size_t UIFont::hash() const {
    return std::hash<std::string>{}(name_) * 31 + std::hash<CGFloat>{}(size_);
}

} // namespace UIKit
