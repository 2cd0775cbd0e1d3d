#include "Tools/TestSupport/TestSupport.hpp"

#include <cstdlib>

namespace TestSupport {

std::filesystem::path sandboxRoot() {
    const char* home = std::getenv("ZAVE_HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

std::string escapeRegex(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string fatalPattern(std::string_view message) { return "Fatal error: " + escapeRegex(message); }

} // namespace TestSupport
