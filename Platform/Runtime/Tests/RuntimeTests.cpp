#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Runtime/Settings.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

TEST(FatalError, PrintsMessageAndLocationThenAborts) {
    ZAVE_EXPECT_FATAL(Runtime::fatalError("Trying to access Int before setting it."),
                      "Trying to access Int before setting it.");
    EXPECT_DEATH(Runtime::fatalError("boom"), "Fatal error: boom: file .*RuntimeTests\\.cpp, line [0-9]+");
}

TEST(FatalError, WithLocationNamesTheCallersFileAndLineOrTheGivenOnes) {
    // The calls stand outside the test macros: inside a macro's arguments the
    // compilers disagree on the line of a call (g++ its own, clang the macro's last).
    const int line = __LINE__ + 1;
    const auto invalidCell = [] { Runtime::fatalErrorWithLocation("Invalid cell type"); };
    EXPECT_DEATH(invalidCell(),
                 "Invalid cell type\\. File: Platform/Runtime/Tests/RuntimeTests\\. Line: " + std::to_string(line) + "\n");
    const int named = __LINE__ + 1;
    const auto noDiskCache = [] { Runtime::fatalErrorWithLocation("No disk cache", "App/Logic/DownloadLogic"); };
    EXPECT_DEATH(noDiskCache(),
                 "No disk cache\\. File: App/Logic/DownloadLogic\\. Line: " + std::to_string(named) + "\n");
    EXPECT_DEATH(Runtime::fatalErrorWithLocation("Unknown tabbar index", "App/UI/X", 210),
                 "Unknown tabbar index\\. File: App/UI/X\\. Line: 210");
}

TEST(FatalError, SourceFileTextIsThePathFromTheRootWithoutExtension) {
    std::string root = __FILE__;
    root.resize(root.size() - std::string_view("Platform/Runtime/Tests/RuntimeTests.cpp").size());
    struct Case { std::string file; const char* text; };
    for (const auto& [file, text] : std::initializer_list<Case>{
             {root + "App/Logic/Downloads/DownloadLogic.cpp", "App/Logic/Downloads/DownloadLogic"},
             {root + "App/Logic/UserLevelLogic.hpp", "App/Logic/UserLevelLogic"},
             {"../Platform/Runtime/Log.cpp", "Platform/Runtime/Log"},
             {"elsewhere/a.b/File", "elsewhere/a.b/File"},
             {"Plain.cpp", "Plain"}})
        EXPECT_EQ(Runtime::sourceFileText(file.c_str()), text) << file;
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

TEST(Log, TheFileIsBoundedAndKeepsAFewEarlierFiles) {
    const auto folder = Runtime::Sandbox::logs();
    const std::string message(1000, 'x');
    const std::uint64_t lines = 5 * Runtime::Log::kLogFileBytes / message.size();
    for (std::uint64_t i = 0; i < lines; ++i)
        Runtime::Log::write(Runtime::Log::Level::debug, "Zave", "bulk", std::to_string(i) + " " + message);
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(entry.file_size(), Runtime::Log::kLogFileBytes) << names.back();
        total += entry.file_size();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"zave.1.log", "zave.2.log", "zave.3.log", "zave.log"}));
    EXPECT_GT(total, 3 * Runtime::Log::kLogFileBytes) << "only whole earlier files are dropped";
    // The newest line is in zave.log, and the older files hold older lines.
    auto firstNumber = [&](const char* name) {
        std::ifstream file(folder / name);
        std::string line;
        std::getline(file, line);
        const auto at = line.find("Zave/bulk: ");
        return at == std::string::npos ? -1L : std::stol(line.substr(at + 11));
    };
    EXPECT_LT(firstNumber("zave.3.log"), firstNumber("zave.2.log"));
    EXPECT_LT(firstNumber("zave.1.log"), firstNumber("zave.log"));
    std::ifstream newest(folder / "zave.log");
    std::stringstream text;
    text << newest.rdbuf();
    EXPECT_NE(text.str().find(std::to_string(lines - 1) + " x"), std::string::npos);

    // A file removed while open is made again.
    std::filesystem::remove(folder / "zave.log");
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "after removal");
    EXPECT_TRUE(std::filesystem::exists(folder / "zave.log"));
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

namespace {
// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}
} // namespace

TEST(Log, AWrongLevelSettingIsReportedOnceAndReadAsError) {
    struct Case {
        const char* setting;
        bool wrong;
        bool noticeShown;
        bool errorShown = true;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"debug", false, true},
             {"notice", false, true},
             {"default", false, true},
             {"error", false, false},
             {"fault", false, false, false},
             {"loud", true, false},
             {"Debug", true, false},
             {"", true, false},
         }) {
        ScopedEnv level("ZAVE_LOG_LEVEL", c.setting);
        testing::internal::CaptureStderr();
        Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "a notice");
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "test", "an error");
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "test", "another error");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string report =
            std::string("[error] Zave/Log: ZAVE_LOG_LEVEL is \"") + c.setting + "\", which is none of";
        const auto first = err.find(report);
        EXPECT_EQ(first != std::string::npos, c.wrong) << c.setting << "\n" << err;
        if (c.wrong) {
            EXPECT_NE(err.find("error is used", first), std::string::npos) << err;
            EXPECT_EQ(err.find(report, first + 1), std::string::npos) << "reported once: " << err;
        }
        EXPECT_EQ(err.find("a notice") != std::string::npos, c.noticeShown) << c.setting << "\n" << err;
        EXPECT_EQ(err.find("another error") != std::string::npos, c.errorShown) << c.setting;
    }
    // Through a capturing sink the report comes first, as a line of its own.
    ScopedEnv level("ZAVE_LOG_LEVEL", "verbose");
    std::vector<Runtime::Log::Entry> seen;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { seen.push_back(e); });
    Runtime::Log::write(Runtime::Log::Level::info, "Zave", "test", "captured");
    Runtime::Log::write(Runtime::Log::Level::info, "Zave", "test", "again");
    Runtime::Log::resetSink();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].level, Runtime::Log::Level::error);
    EXPECT_EQ(seen[0].message,
              "ZAVE_LOG_LEVEL is \"verbose\", which is none of debug, info, notice, default, error, fault; error is used");
    EXPECT_EQ(seen[1].message, "captured");
}

TEST(Settings, OpeningURLsOnTheDesktopTakesDesktopOrNothingAndReportsTheRest) {
    struct Case {
        const char* setting;
        bool desktop;
        bool wrong;
    };
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, false, false},
             {"", false, false},
             {"desktop", true, false},
             {"Desktop", false, true},
             {"none", false, true},
             {"desktop ", false, true},
         }) {
        ScopedEnv urls("ZAVE_OPEN_URLS", c.setting);
        bool desktop = !c.desktop;
        auto errors = TestSupport::errorsLoggedBy([&] { desktop = Runtime::Settings::opensURLsOnDesktop(); });
        const std::string shown = c.setting ? c.setting : "unset";
        EXPECT_EQ(desktop, c.desktop) << shown;
        ASSERT_EQ(errors.size(), c.wrong ? 1u : 0u) << shown;
        if (c.wrong) {
            EXPECT_EQ(errors.front(), "ZAVE_OPEN_URLS in the environment is \"" + shown +
                                          "\", which is none of desktop or empty; links and mail stay in the app");
        }
    }
}

TEST(Settings, TheEnvironmentIsReadIntoOneRecord) {
    const std::map<std::string, std::string> table{
        {"ZAVE_HOME", "/srv/zave"}, {"HOME", "/home/a"},          {"XDG_DATA_HOME", ""},
        {"LC_TIME", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"},      {"ZAVE_NOTIFICATION_AUTHORIZATION", "denied"},
        {"ZAVE_OS_VERSION", "16.4"}, {"TAVLO_STAGING_ENDPOINT", "https://events.test/v4"},
        {"ZAVE_MEDIA_CLOCK_RATE", "8"}, {"ZAVE_MEMORY_WARNING_MB", "512"}};
    const auto settings = Runtime::Settings::Environment::read([&](const char* name) -> std::optional<std::string> {
        auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    });
    EXPECT_EQ(settings.home, "/srv/zave");
    EXPECT_EQ(settings.userHome, "/home/a");
    EXPECT_EQ(settings.dataHome, std::nullopt) << "an empty variable is unset";
    EXPECT_EQ(settings.locale, "de_DE.UTF-8") << "LC_TIME comes before LANG";
    EXPECT_EQ(settings.notificationAuthorization, "denied");
    EXPECT_EQ(settings.osVersion, "16.4");
    EXPECT_EQ(settings.eventsStagingEndpoint, "https://events.test/v4");
    EXPECT_EQ(settings.eventsProductionEndpoint, std::nullopt);
    EXPECT_EQ(settings.mediaClockRate, "8");
    EXPECT_EQ(settings.memoryWarningMegabytes, "512");
    EXPECT_EQ(settings.logLevel, std::nullopt);
}

TEST(Settings, AnInstalledRecordWinsOverTheProcessEnvironmentUntilRemoved) {
    ScopedEnv version("ZAVE_OS_VERSION", "15.0");
    EXPECT_EQ(Runtime::Settings::environment().osVersion, "15.0");
    Runtime::Settings::Environment installed;
    installed.osVersion = "17.2";
    Runtime::Settings::install(installed);
    EXPECT_EQ(Runtime::Settings::environment().osVersion, "17.2");
    Runtime::Settings::install(std::nullopt);
    EXPECT_EQ(Runtime::Settings::environment().osVersion, "15.0");
}

TEST(Sandbox, FoldersAndTheLogAreTheUsersAloneWhateverTheUmask) {
    using std::filesystem::perms;
    const auto root = TestSupport::sandboxRoot() / "fresh" / "root";
    ScopedEnv home("ZAVE_HOME", root.c_str());
    const mode_t old = ::umask(0);
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "private");
    (void)Runtime::Sandbox::documents();
    ::umask(0277);  // would leave the owner unable to write
    (void)Runtime::Sandbox::caches();
    std::filesystem::remove(Runtime::Sandbox::logs() / "zave.log");
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "private again");
    ::umask(old);
    for (const auto& folder : {root.parent_path(), root, root / "Documents", root / "Library", root / "Library" / "Logs",
                               root / "Library" / "Caches"})
        EXPECT_EQ(permissionsOf(folder), perms::owner_all) << folder;
    EXPECT_EQ(permissionsOf(root / "Library" / "Logs" / "zave.log"), perms::owner_read | perms::owner_write);
}

TEST(Sandbox, AnUnusableRootIsReportedWithItsPathAndReason) {
    const auto base = TestSupport::sandboxRoot();
    EXPECT_EQ(Runtime::Sandbox::check(), std::nullopt) << "the test's own root is usable";
    std::ofstream(base / "plain-file") << "not a folder";
    struct Case {
        std::filesystem::path home;
        std::filesystem::path reported;
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{
             {base / "plain-file", base / "plain-file", "it or a folder above it is not a folder"},
             {base / "plain-file" / "below", base / "plain-file" / "below", "it or a folder above it is not a folder"},
             {"/proc/zave-home", "/proc/zave-home", "No such file or directory"},
         }) {
        ScopedEnv home("ZAVE_HOME", c.home.c_str());
        auto problem = Runtime::Sandbox::check();
        ASSERT_TRUE(problem.has_value()) << c.home;
        EXPECT_EQ(problem->path, c.reported);
        EXPECT_EQ(problem->reason, c.reason);
        EXPECT_EQ(problem->message(), "The data folder " + c.reported.string() + " cannot be used: " + c.reason);
    }
}

TEST(Sandbox, WithoutHomeTheRootIsAPrivateFolderOfThisUser) {
    const auto temporary = TestSupport::sandboxRoot() / "tmp";
    std::filesystem::create_directories(temporary);
    std::filesystem::permissions(temporary, std::filesystem::perms::all);  // like /tmp: everyone may write
    ScopedEnv tmp("TMPDIR", temporary.c_str());
    ScopedEnv zave("ZAVE_HOME", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const auto expected = temporary / ("zave-" + std::to_string(::getuid()));
    EXPECT_EQ(Runtime::Sandbox::root(), expected);
    EXPECT_EQ(permissionsOf(expected), std::filesystem::perms::owner_all);
    EXPECT_EQ(Runtime::Sandbox::check(), std::nullopt);

    // Someone opened it up (or made it before us): it is refused, not used.
    std::filesystem::permissions(expected, std::filesystem::perms::all);
    auto problem = Runtime::Sandbox::check();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->path, expected);
    EXPECT_EQ(problem->reason, "it belongs to another user or others can use it");
}
