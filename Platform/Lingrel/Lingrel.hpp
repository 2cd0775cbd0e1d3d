#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Lingrel {

// The one formatter for text that comes from outside (translations, the
// backend, downloaded content, the user): never a printf format. "%@" takes the
// next argument, "%N@" the N-th (from 1), "%%" is a "%"; everything else,
// "%s", "%d", a lone "%", is kept as it is. An argument that is not there
// gives "". Arguments are put in literally, so a "%@" inside one stays.
std::string format(std::string_view text, const std::vector<std::string>& arguments);

} // namespace Lingrel
