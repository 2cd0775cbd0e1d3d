#pragma once

#include <string>
#include <vector>

namespace AssetGenerator {

// How an asset is drawn.
enum class Drawing {
    photo,      // a soft two-colour gradient with a large circle: pictures, avatars, headers
    logo,       // a rounded badge with a wave
    glyph,      // a line glyph (its `glyph`) on a transparent ground
    badge,      // a line glyph inside a filled circle
    cutBadge,   // a filled circle with the line glyph cut out of it: drawn
                // in one colour (a template tint) the glyph still shows
    bar,        // a flat strip (the tab bar's background)
    shadow,     // a strip fading from grey to transparent
    mask,       // white with a wavy lower edge
};

struct Asset {
    std::string name;     // as screens look it up, folder prefix included
    double width;         // points
    double height;
    Drawing drawing;
    std::string glyph;    // for glyph and badge drawings
    bool highlighted = false; // the selected or active look
    std::vector<int> scales{2, 3};
};

// Every image the app names, in a fixed order.
const std::vector<Asset>& assets();

} // namespace AssetGenerator
