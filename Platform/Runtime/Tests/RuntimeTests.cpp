#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

TEST(FatalError, PrintsMessageAndLocationThenAborts) {
    ZAVE_EXPECT_FATAL(Runtime::fatalError("Trying to access Int before setting it."),
                      "Trying to access Int before setting it.");
    EXPECT_DEATH(Runtime::fatalError("boom"), "Fatal error: boom: file .*RuntimeTests\\.cpp, line [0-9]+");
}

TEST(FatalError, PreconditionStopsOnlyWhenFalse) {
    Runtime::precondition(true, "never");
    ZAVE_EXPECT_FATAL(Runtime::precondition(false, "index (3) out of range [0, 2)"), "index (3) out of range [0, 2)");
}

TEST(Sandbox, FoldersLiveUnderTheTestRoot) {
    auto root = TestSupport::sandboxRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(Runtime::Sandbox::root(), root);
    EXPECT_EQ(Runtime::Sandbox::applicationSupport(), root / "Library" / "Application Support");
    EXPECT_TRUE(std::filesystem::is_directory(Runtime::Sandbox::caches()));
    EXPECT_EQ(Runtime::Sandbox::preferences(), root / "Library" / "Preferences");
    EXPECT_TRUE(std::filesystem::is_directory(root / "Library" / "Preferences"));
}

TEST(Log, CapturingSinkTakesTheLinesAndFileSinkWritesUnderLogs) {
    std::vector<Runtime::Log::Entry> seen;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { seen.push_back(e); });
    Runtime::Log::write(Runtime::Log::Level::info, "Zave", "generic", "captured");
    Runtime::Log::resetSink();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].category, "generic");
    EXPECT_EQ(seen[0].message, "captured");

    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "debug", "to the file");
    std::ifstream file(Runtime::Sandbox::logs() / "zave.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[default] Zave/debug: to the file"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("captured"), std::string::npos);
}

TEST(Log, FileLinesCarryUtcTimeWhateverTheTimeZone) {
    setenv("TZ", "Pacific/Chatham", 1);
    tzset();
    auto before = std::time(nullptr);
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "stamped");
    unsetenv("TZ");
    tzset();
    std::tm utc{};
    gmtime_r(&before, &utc);
    char hour[32];
    std::strftime(hour, sizeof hour, "%Y-%m-%dT%H:", &utc);
    std::ifstream file(Runtime::Sandbox::logs() / "zave.log");
    std::string line;
    std::getline(file, line);
    // The minute may tick over between the two readings, the hour only at the hour.
    EXPECT_EQ(line.rfind(hour, 0), 0u) << line;
    EXPECT_NE(line.find("Z [default] Zave/test: stamped"), std::string::npos) << line;
}
