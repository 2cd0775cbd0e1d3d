#pragma once

#include <filesystem>

namespace Runtime::Sandbox {

// The app's sandbox root: $ZAVE_HOME, else ${XDG_DATA_HOME:-$HOME/.local/share}/zave.
// Read on every call, so that a test that points ZAVE_HOME elsewhere is honoured.
std::filesystem::path root();

// Folders inside the root, created on first use.
std::filesystem::path documents();          // Documents
std::filesystem::path library();            // Library
std::filesystem::path applicationSupport(); // Library/Application Support
std::filesystem::path caches();             // Library/Caches
std::filesystem::path preferences();        // Library/Preferences
std::filesystem::path logs();               // Library/Logs

} // namespace Runtime::Sandbox
