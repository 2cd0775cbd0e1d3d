#pragma once

#include <string>
#include <sys/types.h>
#include <string_view>
#include <vector>

namespace TestSupport {

// Names, in a child's environment, the test ("Suite.Name") that started it;
// a grandchild keeps the first parent's name.
inline constexpr const char* kParentTestVariable = "ZAVE_PARENT_TEST";

// Runs one (usually disabled) test of this test binary in a child process,
// with this process's environment plus `environment` ("NAME=value" entries,
// which win over inherited ones), and waits for it. Returns its exit status,
// or -1 when it could not be started or did not exit normally.
int runChildTest(std::string_view testName, const std::vector<std::string>& environment);
// Starts the same child without waiting for it; its pid, or -1.
pid_t spawnChildTest(std::string_view testName, const std::vector<std::string>& environment);

} // namespace TestSupport
