/*
 * Builds immutable font descriptions for two families: the app's own, limited to a fixed table of
 * cuts, and the system one, which takes any weight. Lookup by name goes through the cut table,
 * while system fonts keep the requested weight and get their name from the nearest named weight. A
 * font's stored weight is later turned into a numeric weight from 100 to 900 for rendering.
 */
#include "Platform/UIKit/UIFont.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>

namespace UIKit {

namespace {

// Ties the part of a font name after the dash to its weight; named() and fontNames() both read
// this table, so a new cut appears in both.
struct Cut {
    const char* suffix;
    CGFloat weight;
};

// The app family's cuts, the ones its font files provide.
constexpr std::array<Cut, 6> kAppCuts{{
    {"Regular", UIFont::Weight::regular},
    {"Light", UIFont::Weight::light},
    {"ExtraLight", UIFont::Weight::ultraLight},
    {"SemiBold", UIFont::Weight::semibold},
    {"Bold", UIFont::Weight::bold},
    {"ExtraBold", UIFont::Weight::heavy},
}};
constexpr const char* kAppFamily = "Muli";
constexpr const char* kSystemFamily = "System";

// The size check comes first because std::equal reads as many characters of b as a has. The casts
// matter since tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Picks the name whose weight lies closest to the given one, so a weight between two names still
// gets a usable suffix.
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
    // The search starts at Regular and replaces it only with a strictly closer weight, so a tie
    // keeps the candidate found earlier.
    const Named* best = &names[3];
    for (const auto& n : names)
        if (std::abs(n.weight - weight) < std::abs(best->weight - weight)) best = &n;
    return best->suffix;
}

} // namespace

// The family must match exactly but the cut may differ in case: "Muli-semibold" gives a font named
// "Muli-SemiBold", while "muli-Bold" and "Muli-Medium" give null. A size of zero or less also
// gives null.
std::shared_ptr<const UIFont> UIFont::named(const std::string& name, CGFloat size) {
    auto dash = name.find('-');
    if (dash == std::string::npos || size <= 0) return nullptr;
    if (name.substr(0, dash) != kAppFamily) return nullptr;
    // Points into `name` without copying, which is fine as it is used only during this call.
    std::string_view suffix(name.c_str() + dash + 1);
    for (const auto& cut : kAppCuts)
        if (equalsIgnoringCase(suffix, cut.suffix))
            return std::shared_ptr<const UIFont>(
                new UIFont(std::string(kAppFamily) + "-" + cut.suffix, kAppFamily, size, cut.weight, false));
    return nullptr;
}

// Only the name is rounded to a known weight; the font itself keeps the exact value passed in.
std::shared_ptr<const UIFont> UIFont::systemFont(CGFloat size, CGFloat weight) {
    return std::shared_ptr<const UIFont>(
        new UIFont(std::string(kSystemFamily) + "-" + systemSuffix(weight), kSystemFamily, size, weight, true));
}

std::shared_ptr<const UIFont> UIFont::boldSystemFont(CGFloat size) { return systemFont(size, Weight::bold); }
std::shared_ptr<const UIFont> UIFont::preferredHeadline() { return systemFont(17, Weight::semibold); }
std::shared_ptr<const UIFont> UIFont::preferredSubheadline() { return systemFont(15, Weight::regular); }

// Any other family, the system one included, gives an empty list.
std::vector<std::string> UIFont::fontNames(const std::string& familyName) {
    std::vector<std::string> names;
    if (familyName == kAppFamily)
        for (const auto& cut : kAppCuts) names.push_back(std::string(kAppFamily) + "-" + cut.suffix);
    return names;
}

std::vector<std::string> UIFont::familyNames() { return {kAppFamily}; }

std::shared_ptr<const UIFont> UIFont::withSize(CGFloat size) const {
    return std::shared_ptr<const UIFont>(new UIFont(name_, family_, size, weight_, system_));
}

// The tests run upwards and the first match wins, so their order matters: 0.3 fails the 0.27 test
// and gives 600, and 0.4 gives 700. The two lightest steps do not rise with the weight: -0.8 gives
// 200 and -0.6 gives 100.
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

// The weight is left out, so system fonts of one size whose weights round to the same name share a
// hash, which a hash permits.
std::size_t UIFont::hash() const {
    return std::hash<std::string>{}(name_) * 31 + std::hash<CGFloat>{}(size_);
}

} // namespace UIKit
