/*
 * Checks that placeholders fill dependencies of differing signatures, count as set while they are
 * held, and end the process with their own message and the file that made them once called.
 */
#include "Platform/Placeholder/Placeholder.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Dependencies {
    std::function<std::string(int)> name;
    std::function<void()> flush;
    std::function<double()> now;
};

TEST(Placeholder, UsingANeverProvidedDependencyStopsWithItsMessage) {
    Dependencies dependencies{
        Placeholder::unimplemented("Dependencies.name was never provided"),
        Placeholder::unimplemented("Dependencies.flush was never provided"),
        Placeholder::unimplemented<double()>("Dependencies.now was never provided"),
    };
    // Holding placeholders is fine; only a call stops the program.
    ASSERT_TRUE(dependencies.name && dependencies.flush && dependencies.now);
    ZAVE_EXPECT_FATAL(dependencies.name(3), "Dependencies.name was never provided");
    ZAVE_EXPECT_FATAL(dependencies.flush(), "Dependencies.flush was never provided");
    ZAVE_EXPECT_FATAL(dependencies.now(), "Dependencies.now was never provided");
}

TEST(Placeholder, ReportsWhereItWasMade) {
    // The file name is a default argument, __builtin_FILE(), which is evaluated at the call, so
    // the death message names this test file and not the header.
    std::function<void()> placeholder = Placeholder::unimplemented("made here");
    EXPECT_DEATH(placeholder(), "PlaceholderTests\\.cpp");
}

} // namespace
