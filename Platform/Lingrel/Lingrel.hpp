#pragma once

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Values/Locale.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Lingrel {

// The text of `key` for the current locale: the locale's table, then its
// language's, then the English table, all read from the main bundle's string
// tables ("Strings/<locale>/Localizable.json"); the English default when none
// has the key. A key always comes with the same English text.
std::string Localized(std::string_view key, std::string_view englishDefault);

// Where Localized looks and for which locale (none: the bundle is the main
// one, the locale the process's current one). Tests and the app's settings set
// them; reset() puts both back.
void setBundle(std::shared_ptr<Foundation::Bundle> bundle);
void setLocale(std::optional<Foundation::Locale> locale);
void reset();

// The one formatter for text that comes from outside (translations, the
// backend, downloaded content, the user): never a printf format. "%@" takes the
// next argument, "%N@" the N-th (from 1), "%%" is a "%"; everything else,
// "%s", "%d", a lone "%", is kept as it is. An argument that is not there
// gives "". Arguments are put in literally, so a "%@" inside one stays.
std::string format(std::string_view text, const std::vector<std::string>& arguments);

} // namespace Lingrel
