#include "Platform/Runtime/Sandbox.hpp"

#include <cstdlib>
#include <system_error>

namespace Runtime::Sandbox {
namespace fs = std::filesystem;

namespace {
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

fs::path ensured(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return path;
}
} // namespace

fs::path root() {
    if (const char* home = nonEmptyEnv("ZAVE_HOME")) return ensured(fs::path(home));
    if (const char* data = nonEmptyEnv("XDG_DATA_HOME")) return ensured(fs::path(data) / "zave");
    if (const char* home = nonEmptyEnv("HOME")) return ensured(fs::path(home) / ".local" / "share" / "zave");
    return ensured(fs::temp_directory_path() / "zave");
}

fs::path documents() { return ensured(root() / "Documents"); }
fs::path library() { return ensured(root() / "Library"); }
fs::path applicationSupport() { return ensured(root() / "Library" / "Application Support"); }
fs::path caches() { return ensured(root() / "Library" / "Caches"); }
fs::path preferences() { return ensured(root() / "Library" / "Preferences"); }
fs::path logs() { return ensured(root() / "Library" / "Logs"); }

} // namespace Runtime::Sandbox
