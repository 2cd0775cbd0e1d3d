#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// The sandbox root of the running test (ZAVE_HOME), fresh for every test.
std::filesystem::path sandboxRoot();

// A regular expression that matches the fatal path's output for exactly this
// message ("Fatal error: " followed by the message, special characters escaped).
std::string fatalPattern(std::string_view message);

// Escapes a literal text for gtest's POSIX extended regular expressions.
std::string escapeRegex(std::string_view text);

// The messages of the error lines the system log took while `run` ran (a
// capturing sink is installed for that time).
std::vector<std::string> errorsLoggedBy(const std::function<void()>& run);

// Polls `condition` until it holds or `timeoutSeconds` have passed; returns
// whether it holds. For work on other threads that the test cannot drive
// (real sockets, pool threads); time the test drives goes through its clock.
bool eventually(const std::function<bool()>& condition, double timeoutSeconds = 10.0);

// Runs `work` on a pool thread, where production code calls a blocking API
// (blocking waits refuse the main thread), and waits for it through
// `eventually`. Work that has not finished by then stops the program, since
// it may still use what the caller holds.
void runOnPoolThread(std::function<void()> work, double timeoutSeconds = 30.0);

// A fresh temporary folder made the sandbox root (ZAVE_HOME) for as long as it
// lives; `beforeRemoval` runs first when it goes (to drop what still points
// into it), then the folder is removed.
class TemporarySandbox {
public:
    explicit TemporarySandbox(std::function<void()> beforeRemoval = {});
    ~TemporarySandbox();
    TemporarySandbox(const TemporarySandbox&) = delete;
    TemporarySandbox& operator=(const TemporarySandbox&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::function<void()> beforeRemoval_;
};

} // namespace TestSupport

// Expects `statement` to stop the program through the fatal path with `message`.
#define ZAVE_EXPECT_FATAL(statement, message) \
    EXPECT_DEATH(statement, ::TestSupport::fatalPattern(message))
