/*
 * Runs a single test of the running binary again in a process of its own. The child's environment
 * is put together first, then the executable is spawned with a filter for that test and with
 * disabled tests allowed. The waiting variant builds on the spawning one and turns the wait status
 * into an exit code.
 */
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace TestSupport {

pid_t spawnChildTest(std::string_view testName, const std::vector<std::string>& environment) {
    std::vector<std::string> entries(environment);
    // The child learns which test started it: what it records (a road's
    // pictures) belongs to that test's result, not to the disabled child's.
    if (const auto* parent = ::testing::UnitTest::GetInstance()->current_test_info();
        parent && !std::getenv(kParentTestVariable))
        entries.push_back(std::string(kParentTestVariable) + "=" + parent->test_suite_name() + "." + parent->name());
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view inherited(*entry);
        // The name keeps its "=", so a given "A=1" replaces an inherited "A=2" but leaves "AB=3"
        // alone.
        const auto name = inherited.substr(0, inherited.find('=') + 1);
        bool replaced = false;
        for (const auto& given : environment) replaced = replaced || given.rfind(name, 0) == 0;
        if (!replaced) entries.emplace_back(inherited);
    }
    // These pointers lead into the strings of `entries`, which must not grow or change until the
    // spawn has returned.
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + std::string(testName);
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    // The caller now owns the child and has to wait for it, or it stays a zombie once it exits.
    return pid;
}

int runChildTest(std::string_view testName, const std::vector<std::string>& environment) {
    const pid_t pid = spawnChildTest(testName, environment);
    if (pid <= 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace TestSupport
