#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace TestSupport {

// The sandbox root of the running test (ZAVE_HOME), fresh for every test.
std::filesystem::path sandboxRoot();

// A regular expression that matches the fatal path's output for exactly this
// message ("Fatal error: " followed by the message, special characters escaped).
std::string fatalPattern(std::string_view message);

// Escapes a literal text for gtest's POSIX extended regular expressions.
std::string escapeRegex(std::string_view text);

} // namespace TestSupport

// Expects `statement` to stop the program through the fatal path with `message`.
#define ZAVE_EXPECT_FATAL(statement, message) \
    EXPECT_DEATH(statement, ::TestSupport::fatalPattern(message))
