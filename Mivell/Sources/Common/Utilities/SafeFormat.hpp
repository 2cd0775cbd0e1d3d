#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Mivell {

// Fills a text that came from outside (content, backend, configuration) with
// arguments without ever reading it as a printf format: "%@" takes the next
// argument, "%N@" or "%N$@" the N-th (from 1), "%%" is one "%", and every other
// sequence, as well as a placeholder without an argument, stays as written.
// Arguments are inserted literally.
std::string safeFormat(std::string_view format, const std::vector<std::string>& arguments);

} // namespace Mivell
