/*
 * Compares what ProcessInfo reports with the process that runs the tests, then checks that the
 * environment is read afresh and that generated strings do not repeat.
 */
#include "Platform/Foundation/System/ProcessInfo.hpp"

#include "Platform/Foundation/Tests/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using Foundation::ProcessInfo;

TEST(ProcessInfo, DescribesThisProcess) {
    auto& info = ProcessInfo::processInfo();
    // Equal addresses show that each call returns the same shared instance.
    EXPECT_EQ(&info, &ProcessInfo::processInfo());
    EXPECT_EQ(info.processIdentifier(), getpid());
    // This and the argument check below depend on the test program being named FoundationTests.
    EXPECT_EQ(info.processName(), "FoundationTests");
    auto arguments = info.arguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("FoundationTests"), std::string::npos);
    EXPECT_GE(info.activeProcessorCount(), 1u);
    EXPECT_FALSE(info.hostName().empty());

    double first = info.systemUptime();
    double second = info.systemUptime();
    EXPECT_GT(first, 0);
    // Two quick readings may be equal, so only going backwards is a failure.
    EXPECT_GE(second, first);
}

TEST(ProcessInfo, EnvironmentIsReadAtEachCall) {
    {
        // The value itself contains an equals sign, so an entry must be split at the first one
        // only.
        ScopedEnvironment scope({{"ZAVE_PROCESS_INFO_PROBE", "a=b"}});
        EXPECT_EQ(ProcessInfo::processInfo().environment().at("ZAVE_PROCESS_INFO_PROBE"), "a=b");
    }
    // A copy kept from the call above would still hold the variable here.
    EXPECT_EQ(ProcessInfo::processInfo().environment().count("ZAVE_PROCESS_INFO_PROBE"), 0u);
}

TEST(ProcessInfo, GloballyUniqueStringsDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(seen.insert(ProcessInfo::processInfo().globallyUniqueString()).second);
}
