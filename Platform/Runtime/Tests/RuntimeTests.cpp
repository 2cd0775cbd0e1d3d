#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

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
