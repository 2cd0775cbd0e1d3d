#pragma once

#include "Platform/UIKit/Text/UIFont.hpp"

#include <string>
#include <vector>

// Which faces the text engine (TextLayout) draws with. The app's families come
// from the "Fonts" folder of the bundle, beside the Frameworks folder, and are
// registered for this process alone; Lato, the system font, draws the letters
// they lack, and faces of the scripts Lato lacks (Arabic, Hebrew) draw those.
namespace UIKit::TextLayout {

// The face files registered: the app's families, then the fallback faces.
std::vector<std::string> fontFiles();
// The font system's families `font` is asked for by, most wanted first,
// separated by commas.
std::string familyList(const UIFont& font);
// The file of the face that draws the first letters of `text` in `font`, with
// " (emboldened)" after it when that face is drawn bolder than its file.
std::string faceFile(const UIFont& font, const std::string& text);
// How many letters of `text` in `font` no face has (drawn as empty boxes).
int unknownGlyphCount(const UIFont& font, const std::string& text);

} // namespace UIKit::TextLayout
