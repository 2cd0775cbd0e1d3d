/*
 * Exercises the fatal-error texts, the log, the reading of settings from environment variables and
 * the folders of the sandbox. The settings tests mostly feed a table of names and values through
 * readTable, so the real environment stays out of them; the others change real variables through
 * ScopedEnv, which puts them back at the end of its scope. The log sink, the installed settings
 * record, the umask and the environment belong to the whole process, so a test that changes one
 * has to undo it before it ends. Log and sandbox tests work on real files below the root that
 * TestSupport gives them.
 */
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
#include <functional>
#include <map>
#include <sstream>
#include <vector>

TEST(FatalError, PrintsMessageAndLocationThenAborts) {
    ZAVE_EXPECT_FATAL(Runtime::fatalError("Trying to access Int before setting it."),
                      "Trying to access Int before setting it.");
    // EXPECT_DEATH runs the call in a child process and matches its error output against a regular
    // expression. That is why the dot in the file name is escaped and the line is left open as
    // digits, so edits above this call do not break the test.
    EXPECT_DEATH(Runtime::fatalError("boom"), "Fatal error: boom: file .*RuntimeTests\\.cpp, line [0-9]+");
}

TEST(FatalError, WithLocationNamesTheCallersFileAndLineOrTheGivenOnes) {
    // The calls stand outside the test macros: inside a macro's arguments the
    // compilers disagree on the line of a call (g++ its own, clang the macro's last).
    const int line = __LINE__ + 1;
    const auto invalidCell = [] { Runtime::fatalErrorWithLocation("Invalid cell type"); };
    EXPECT_DEATH(invalidCell(),
                 "Invalid cell type\\. File: Platform/Runtime/Tests/RuntimeTests\\. Line: " + std::to_string(line) + "\n");
    // The lambda has to stay on the line directly below this one, because the expected number is
    // __LINE__ + 1. A blank line or a comment put between the two makes the test fail.
    const int named = __LINE__ + 1;
    const auto noDiskCache = [] { Runtime::fatalErrorWithLocation("No disk cache", "App/Logic/DownloadLogic"); };
    EXPECT_DEATH(noDiskCache(),
                 "No disk cache\\. File: App/Logic/DownloadLogic\\. Line: " + std::to_string(named) + "\n");
    // With file and line both given, the call's own place does not matter, so this one may stand
    // inside the macro.
    EXPECT_DEATH(Runtime::fatalErrorWithLocation("Unknown tabbar index", "App/UI/X", 210),
                 "Unknown tabbar index\\. File: App/UI/X\\. Line: 210");
}

TEST(FatalError, SourceFileTextIsThePathFromTheRootWithoutExtension) {
    // Cuts the known relative path off __FILE__ and keeps what is left, including the slash:
    // "/src/Platform/Runtime/Tests/RuntimeTests.cpp" becomes "/src/". The literal must follow this
    // file if it is moved or renamed, since only its length is used.
    std::string root = __FILE__;
    root.resize(root.size() - std::string_view("Platform/Runtime/Tests/RuntimeTests.cpp").size());
    struct Case { std::string file; const char* text; };
    // The rows cover an absolute path below the root, a path that climbs with "..", and paths with
    // no known root. Only an extension at the end of the file name is dropped: in
    // "elsewhere/a.b/File" the dot belongs to a folder, so the text stays whole.
    for (const auto& [file, text] : std::initializer_list<Case>{
             {root + "App/Logic/Downloads/DownloadLogic.cpp", "App/Logic/Downloads/DownloadLogic"},
             {root + "App/Logic/UserLevelLogic.hpp", "App/Logic/UserLevelLogic"},
             {"../Platform/Runtime/Log.cpp", "Platform/Runtime/Log"},
             {"elsewhere/a.b/File", "elsewhere/a.b/File"},
             {"Plain.cpp", "Plain"}})
        EXPECT_EQ(Runtime::sourceFileText(file.c_str()), text) << file;
}

TEST(FatalError, PreconditionStopsOnlyWhenFalse) {
    // A true condition has to return normally, otherwise the test process would end here and the
    // next check would not run.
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
    // Checked after preferences() has been called above, so the folder has to exist by the time
    // its path has been handed out.
    EXPECT_TRUE(std::filesystem::is_directory(root / "Library" / "Preferences"));
}

TEST(Log, CapturingSinkTakesTheLinesAndFileSinkWritesUnderLogs) {
    std::vector<Runtime::Log::Entry> seen;
    // The sink holds a reference to the local vector, so it must be taken out again before the
    // test ends. It copies each entry, which keeps the texts valid after write returns.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { seen.push_back(e); });
    Runtime::Log::write(Runtime::Log::Level::info, "Zave", "generic", "captured");
    // Has to come before the next write, which is meant to reach the file and not the vector.
    Runtime::Log::resetSink();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].category, "generic");
    EXPECT_EQ(seen[0].message, "captured");

    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "debug", "to the file");
    std::ifstream file(Runtime::Sandbox::logs() / "zave.log");
    std::stringstream text;
    text << file.rdbuf();
    // The notice level is written as "default" in the line, so a search for "[notice]" would find
    // nothing.
    EXPECT_NE(text.str().find("[default] Zave/debug: to the file"), std::string::npos) << text.str();
    // A custom sink takes the place of the file instead of adding to it, so the captured line must
    // not show up here.
    EXPECT_EQ(text.str().find("captured"), std::string::npos);
}

TEST(Log, TheFileIsBoundedAndKeepsAFewEarlierFiles) {
    const auto folder = Runtime::Sandbox::logs();
    const std::string message(1000, 'x');
    // Enough lines for five full files counting the messages alone, and the number and prefix of
    // each line come on top. As four files are kept, the oldest lines have to be dropped along the
    // way.
    const std::uint64_t lines = 5 * Runtime::Log::kLogFileBytes / message.size();
    for (std::uint64_t i = 0; i < lines; ++i)
        Runtime::Log::write(Runtime::Log::Level::debug, "Zave", "bulk", std::to_string(i) + " " + message);
    std::vector<std::string> names;
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
        // The limit holds for the file being written as well as for the earlier ones, so a line
        // that would pass it has to start a new file.
        EXPECT_LE(entry.file_size(), Runtime::Log::kLogFileBytes) << names.back();
        total += entry.file_size();
    }
    // A directory is listed in no fixed order, so the names are sorted before the comparison. The
    // digit 1 sorts before the letter l, which puts zave.log last.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"zave.1.log", "zave.2.log", "zave.3.log", "zave.log"}));
    EXPECT_GT(total, 3 * Runtime::Log::kLogFileBytes) << "only whole earlier files are dropped";
    // The newest line is in zave.log, and the older files hold older lines.
    auto firstNumber = [&](const char* name) {
        std::ifstream file(folder / name);
        std::string line;
        std::getline(file, line);
        // The marker is 11 characters long, so the text after it starts with the loop number, and
        // stol stops at the space behind it: "Zave/bulk: 42 xxx" gives 42. A missing or empty file
        // has no marker and gives -1.
        const auto at = line.find("Zave/bulk: ");
        return at == std::string::npos ? -1L : std::stol(line.substr(at + 11));
    };
    // A higher number in the file name stands for older lines, and the file without a number holds
    // the newest. The loop number grows with each write, so it serves as the age of a line.
    EXPECT_LT(firstNumber("zave.3.log"), firstNumber("zave.2.log"));
    EXPECT_LT(firstNumber("zave.1.log"), firstNumber("zave.log"));
    std::ifstream newest(folder / "zave.log");
    std::stringstream text;
    text << newest.rdbuf();
    // The loop counts from 0, so the last line written carries lines - 1, followed by a space and
    // the first x of the message.
    EXPECT_NE(text.str().find(std::to_string(lines - 1) + " x"), std::string::npos);

    // A file removed while open is made again.
    std::filesystem::remove(folder / "zave.log");
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "after removal");
    EXPECT_TRUE(std::filesystem::exists(folder / "zave.log"));
}

TEST(Log, FileLinesCarryUtcTimeWhateverTheTimeZone) {
    // This zone is 12:45 or 13:45 ahead of UTC, so a stamp in local time would show another hour
    // and fail the check below.
    setenv("TZ", "Pacific/Chatham", 1);
    // The C library may keep the zone it read earlier, and tzset makes it read TZ again. The same
    // call is needed after the variable is removed, or later code would go on using the changed
    // zone.
    tzset();
    auto before = std::time(nullptr);
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "stamped");
    unsetenv("TZ");
    tzset();
    std::tm utc{};
    gmtime_r(&before, &utc);
    char hour[32];
    // Builds the start of the expected line down to the hour and its colon, 14 characters and the
    // closing zero, which fits the buffer. The rfind with position 0 below then tests whether the
    // line starts with it.
    std::strftime(hour, sizeof hour, "%Y-%m-%dT%H:", &utc);
    std::ifstream file(Runtime::Sandbox::logs() / "zave.log");
    std::string line;
    // Only the first line is read, so this test needs a log file that holds nothing when it
    // starts.
    std::getline(file, line);
    // The minute may tick over between the two readings, the hour only at the hour.
    EXPECT_EQ(line.rfind(hour, 0), 0u) << line;
    // The Z right before the level closes the time stamp and marks it as UTC.
    EXPECT_NE(line.find("Z [default] Zave/test: stamped"), std::string::npos) << line;
}

namespace {
// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied because the pointer from getenv may stop being valid once setenv or
    // unsetenv runs. A null value removes the variable, which is not the same as setting it to an
    // empty text.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Objects in one scope are destroyed in reverse order, so two of them for the same variable in
    // nested scopes unwind correctly: the inner one restores what the outer one had set.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers pass string
    // literals, which do.
    const char* name_;
    // Empty when the variable was not set at all, so that the destructor removes it instead of
    // leaving an empty value behind.
    std::optional<std::string> old_;
};

// The mask keeps the nine read, write and execute bits and drops the set-id and sticky bits, so
// that the result can be compared with owner_all directly.
std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}
} // namespace

TEST(Log, AWrongLevelSettingIsReportedOnceAndReadAsError) {
    struct Case {
        const char* setting;
        bool wrong;
        bool noticeShown;
        // Errors are shown at each setting but "fault", so the other rows leave this at its
        // default.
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
        // Each pass sets another value with no reset in between, so the log has to notice the
        // change within one process. The object ends with the pass and puts the former value back
        // before the next one starts.
        ScopedEnv level("ZAVE_LOG_LEVEL", c.setting);
        testing::internal::CaptureStderr();
        Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "a notice");
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "test", "an error");
        // A second error after the first shows that the report on the wrong setting is not
        // repeated with each write, and that ordinary errors still come through after it.
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "test", "another error");
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string report =
            std::string("[error] Zave/Settings: ZAVE_LOG_LEVEL in the environment is \"") + c.setting + "\", which is none of";
        // A wrong setting is read as "error", so for "loud" the report and both errors appear but
        // the notice does not. An empty text counts as wrong here too, and so does "Debug",
        // because case matters.
        const auto first = err.find(report);
        EXPECT_EQ(first != std::string::npos, c.wrong) << c.setting << "\n" << err;
        if (c.wrong) {
            EXPECT_NE(err.find("error is used", first), std::string::npos) << err;
            // The search goes on one character after the first hit, so any second copy of the
            // report would be found.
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
    // One report and two info lines. Both info lines arrive although the wrong setting is read as
    // "error", so the level does not filter what a custom sink gets.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].level, Runtime::Log::Level::error);
    EXPECT_EQ(seen[0].message,
              "ZAVE_LOG_LEVEL in the environment is \"verbose\", which is none of debug, info, notice, default, error, fault; "
              "error is used");
    EXPECT_EQ(seen[1].message, "captured");
}

namespace {
using Runtime::Settings::Environment;
// Builds a settings record from a table instead of the process environment. A name missing from
// the table is answered with nullopt, as an unset variable, while an empty text stays a value that
// is set; the settings tests rely on that difference.
Environment readTable(const std::map<std::string, std::string>& table) {
    return Environment::read([&](const char* name) -> std::optional<std::string> {
        auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    });
}
} // namespace

TEST(Settings, UnsetOrEmptyVariablesGiveTheDefaults) {
    for (const bool empty : {false, true}) {
        std::map<std::string, std::string> table;
        // ZAVE_LOG_LEVEL is left out of the list because an empty level is not treated like an
        // unset one: it is refused and recorded as a problem, which would break the last check of
        // the loop.
        if (empty)
            for (const char* name :
                 {"ZAVE_HOME", "XDG_DATA_HOME", "HOME", "ZAVE_OPEN_URLS", "ZAVE_EXTRA_CA_FILE",
                  "ZAVE_MAXIMUM_RESPONSE_BODY_BYTES", "ZAVE_MAXIMUM_CONTENT_FILE_BYTES", "LC_ALL", "LC_TIME", "LANG",
                  "LANGUAGE", "ZAVE_NOTIFICATION_AUTHORIZATION", "ZAVE_TRACKING_AUTHORIZATION",
                  "ZAVE_AUDIO_SESSION_FAILURE", "ZAVE_CAN_SEND_MAIL", "ZAVE_OS_VERSION", "ZAVE_DEVICE_IDIOM",
                  "ZAVE_STOREFRONT_COUNTRY", "ZAVE_STOREFRONT_ID", "TAVLO_PRODUCTION_ENDPOINT", "TAVLO_STAGING_ENDPOINT",
                  "ZAVE_MEDIA_CLOCK_RATE", "ZAVE_MEMORY_WARNING_MB"})
                table[name] = "";
        const auto s = readTable(table);
        const std::string shown = empty ? "empty" : "unset";
        EXPECT_EQ(s.home, std::nullopt) << shown;
        EXPECT_EQ(s.dataHome, std::nullopt) << shown;
        EXPECT_EQ(s.userHome, std::nullopt) << shown;
        EXPECT_EQ(s.logLevel, Runtime::Log::Level::error) << shown;
        EXPECT_FALSE(s.opensURLsOnDesktop) << shown;
        EXPECT_EQ(s.extraCAFile, std::nullopt) << shown;
        // 64 * 1024 * 1024 bytes, the default for both size limits. The same number is spelled out
        // in the messages expected for refused values.
        EXPECT_EQ(s.maximumResponseBodyBytes, 67108864) << shown;
        EXPECT_EQ(s.maximumContentFileBytes, 67108864) << shown;
        EXPECT_EQ(s.locale, std::nullopt) << shown;
        EXPECT_TRUE(s.languages.empty()) << shown;
        EXPECT_EQ(s.notificationAuthorization, std::nullopt) << shown;
        EXPECT_EQ(s.trackingAuthorization, std::nullopt) << shown;
        EXPECT_EQ(s.audioSessionFailures, Runtime::Settings::AudioSessionFailures{}) << shown;
        EXPECT_EQ(s.canSendMail, std::nullopt) << shown;
        EXPECT_EQ(s.osVersion, std::nullopt) << shown;
        EXPECT_EQ(s.deviceIdiom, Runtime::Settings::DeviceIdiom::phone) << shown;
        EXPECT_EQ(s.storefrontCountry, std::nullopt) << shown;
        EXPECT_EQ(s.storefrontIdentifier, std::nullopt) << shown;
        EXPECT_EQ(s.eventsProductionEndpoint, std::nullopt) << shown;
        EXPECT_EQ(s.eventsStagingEndpoint, std::nullopt) << shown;
        EXPECT_EQ(s.mediaClockRate, 1.0) << shown;
        EXPECT_EQ(s.memoryWarningMegabytes, 320u) << shown;
        EXPECT_TRUE(s.problems.empty()) << shown << ": " << (s.problems.empty() ? "" : s.problems[0].message);
    }
}

TEST(Settings, EachGoodValueIsReadAsItsTypedValue) {
    using namespace Runtime::Settings;
    // Each row sets one variable and carries its own check, as the settings have different types
    // and a single expected value could not serve them all.
    struct Case {
        const char* variable;
        const char* value;
        std::function<bool(const Environment&)> holds;
    };
    // Some rows go beyond a plain copy: "default" is another name for notice, 9000000000 does not
    // fit in 32 bits, and empty items in a list are skipped, so "de:fr::en" gives three languages
    // and "category,,activation" gives both failures without a problem.
    const std::vector<Case> cases{
        {"ZAVE_HOME", "/srv/zave", [](const Environment& s) { return s.home == "/srv/zave"; }},
        {"XDG_DATA_HOME", "/d", [](const Environment& s) { return s.dataHome == "/d"; }},
        {"HOME", "/home/a", [](const Environment& s) { return s.userHome == "/home/a"; }},
        {"ZAVE_LOG_LEVEL", "debug", [](const Environment& s) { return s.logLevel == Runtime::Log::Level::debug; }},
        {"ZAVE_LOG_LEVEL", "notice", [](const Environment& s) { return s.logLevel == Runtime::Log::Level::notice; }},
        {"ZAVE_LOG_LEVEL", "default", [](const Environment& s) { return s.logLevel == Runtime::Log::Level::notice; }},
        {"ZAVE_LOG_LEVEL", "fault", [](const Environment& s) { return s.logLevel == Runtime::Log::Level::fault; }},
        {"ZAVE_OPEN_URLS", "desktop", [](const Environment& s) { return s.opensURLsOnDesktop; }},
        {"ZAVE_EXTRA_CA_FILE", "/ca.pem", [](const Environment& s) { return s.extraCAFile == "/ca.pem"; }},
        {"ZAVE_MAXIMUM_RESPONSE_BODY_BYTES", "1", [](const Environment& s) { return s.maximumResponseBodyBytes == 1; }},
        {"ZAVE_MAXIMUM_CONTENT_FILE_BYTES", "9000000000",
         [](const Environment& s) { return s.maximumContentFileBytes == 9000000000; }},
        {"LC_ALL", "tr_TR.UTF-8", [](const Environment& s) { return s.locale == "tr_TR.UTF-8"; }},
        {"LANGUAGE", "de:fr::en", [](const Environment& s) { return s.languages == std::vector<std::string>{"de", "fr", "en"}; }},
        {"ZAVE_NOTIFICATION_AUTHORIZATION", "provisional",
         [](const Environment& s) { return s.notificationAuthorization == NotificationAuthorization::provisional; }},
        {"ZAVE_TRACKING_AUTHORIZATION", "denied",
         [](const Environment& s) { return s.trackingAuthorization == TrackingAuthorization::denied; }},
        {"ZAVE_AUDIO_SESSION_FAILURE", "activation",
         [](const Environment& s) { return s.audioSessionFailures == AudioSessionFailures{false, true}; }},
        {"ZAVE_AUDIO_SESSION_FAILURE", "category,,activation",
         [](const Environment& s) { return s.audioSessionFailures == AudioSessionFailures{true, true}; }},
        {"ZAVE_CAN_SEND_MAIL", "yes", [](const Environment& s) { return s.canSendMail == true; }},
        {"ZAVE_CAN_SEND_MAIL", "1", [](const Environment& s) { return s.canSendMail == true; }},
        {"ZAVE_CAN_SEND_MAIL", "false", [](const Environment& s) { return s.canSendMail == false; }},
        {"ZAVE_OS_VERSION", "16.4", [](const Environment& s) { return s.osVersion == "16.4"; }},
        {"ZAVE_DEVICE_IDIOM", "pad", [](const Environment& s) { return s.deviceIdiom == DeviceIdiom::pad; }},
        {"ZAVE_STOREFRONT_COUNTRY", "FRA", [](const Environment& s) { return s.storefrontCountry == "FRA"; }},
        {"ZAVE_STOREFRONT_ID", "143442", [](const Environment& s) { return s.storefrontIdentifier == "143442"; }},
        {"TAVLO_PRODUCTION_ENDPOINT", "https://127.0.0.1:4443/v4/events",
         [](const Environment& s) { return s.eventsProductionEndpoint == "https://127.0.0.1:4443/v4/events"; }},
        {"TAVLO_STAGING_ENDPOINT", "http://events.test",
         [](const Environment& s) { return s.eventsStagingEndpoint == "http://events.test"; }},
        {"ZAVE_MEDIA_CLOCK_RATE", "0.5", [](const Environment& s) { return s.mediaClockRate == 0.5; }},
        {"ZAVE_MEDIA_CLOCK_RATE", "120", [](const Environment& s) { return s.mediaClockRate == 120; }},
        {"ZAVE_MEMORY_WARNING_MB", "512", [](const Environment& s) { return s.memoryWarningMegabytes == 512; }},
        {"ZAVE_MEMORY_WARNING_MB", "0", [](const Environment& s) { return s.memoryWarningMegabytes == 0; }},
    };
    for (const auto& c : cases) {
        // All other variables are unset in this table, so any problem found must come from the one
        // under test.
        const auto settings = readTable({{c.variable, c.value}});
        EXPECT_TRUE(c.holds(settings)) << c.variable << "=" << c.value;
        EXPECT_TRUE(settings.problems.empty()) << c.variable << "=" << c.value;
    }
}

TEST(Settings, EachBadValueIsRefusedWithTheSettingsNameAndLeavesTheDefault) {
    using namespace Runtime::Settings;
    struct Case {
        const char* variable;
        const char* value;
        // Only the end of the message is stored; the check below puts the variable, the value and
        // the fixed words in front of it.
        const char* message;  // after `<variable> in the environment is "<value>", which is none of `
        std::function<bool(const Environment&)> holds;
        // Set only by the two endpoint rows, whose messages say that the app stops. The other rows
        // name a value that is used instead or say that the setting is ignored.
        bool stopsLaunch = false;
    };
    // Looks at both size limits, so it serves the rows of either variable and also shows that a
    // bad value for one leaves the other alone.
    const auto defaultBytes = [](const Environment& s) {
        return s.maximumResponseBodyBytes == 67108864 && s.maximumContentFileBytes == 67108864;
    };
    // A refused value does not always give the same result as an unset one: notifications become
    // notDetermined and mail becomes false, where an unset variable leaves both empty. Numbers
    // must be digits to the end, so "12 " and "12x" are refused, and 99999999999999999999 is
    // refused because it is beyond 64 bits.
    const std::vector<Case> cases{
        {"ZAVE_LOG_LEVEL", "", "debug, info, notice, default, error, fault; error is used",
         [](const Environment& s) { return s.logLevel == Runtime::Log::Level::error; }},
        {"ZAVE_LOG_LEVEL", "Debug", "debug, info, notice, default, error, fault; error is used",
         [](const Environment& s) { return s.logLevel == Runtime::Log::Level::error; }},
        {"ZAVE_OPEN_URLS", "desktop ", "desktop or empty; links and mail stay in the app",
         [](const Environment& s) { return !s.opensURLsOnDesktop; }},
        {"ZAVE_MAXIMUM_RESPONSE_BODY_BYTES", "abc", "a positive number of bytes; the default of 67108864 bytes is kept",
         defaultBytes},
        {"ZAVE_MAXIMUM_RESPONSE_BODY_BYTES", "0", "a positive number of bytes; the default of 67108864 bytes is kept",
         defaultBytes},
        {"ZAVE_MAXIMUM_CONTENT_FILE_BYTES", "-4", "a positive number of bytes; the default of 67108864 bytes is kept",
         defaultBytes},
        {"ZAVE_MAXIMUM_CONTENT_FILE_BYTES", "12 ", "a positive number of bytes; the default of 67108864 bytes is kept",
         defaultBytes},
        {"ZAVE_NOTIFICATION_AUTHORIZATION", "allowed",
         "notDetermined, denied, authorized, provisional, ephemeral; notDetermined is used",
         [](const Environment& s) { return s.notificationAuthorization == NotificationAuthorization::notDetermined; }},
        {"ZAVE_TRACKING_AUTHORIZATION", "Authorized", "notDetermined, restricted, denied, authorized; it is ignored",
         [](const Environment& s) { return s.trackingAuthorization == std::nullopt; }},
        {"ZAVE_AUDIO_SESSION_FAILURE", "everything", "category, activation; the item is ignored",
         [](const Environment& s) { return s.audioSessionFailures == AudioSessionFailures{}; }},
        {"ZAVE_CAN_SEND_MAIL", "maybe", "1, true, yes, 0, false, no; mail cannot be sent",
         [](const Environment& s) { return s.canSendMail == false; }},
        {"ZAVE_DEVICE_IDIOM", "watch", "phone, pad; phone is used",
         [](const Environment& s) { return s.deviceIdiom == DeviceIdiom::phone; }},
        {"ZAVE_STOREFRONT_COUNTRY", "fr", "three capital letters; it is ignored",
         [](const Environment& s) { return s.storefrontCountry == std::nullopt; }},
        {"TAVLO_PRODUCTION_ENDPOINT", "events.zave.app/v4", "the URLs with a scheme and a host; the app stops",
         [](const Environment& s) { return s.eventsProductionEndpoint == std::nullopt; }, true},
        {"TAVLO_STAGING_ENDPOINT", "https:///v4", "the URLs with a scheme and a host; the app stops",
         [](const Environment& s) { return s.eventsStagingEndpoint == std::nullopt; }, true},
        {"ZAVE_MEMORY_WARNING_MB", "12x", "a whole number of megabytes (0: no memory warnings); the default of 320 MB is kept",
         [](const Environment& s) { return s.memoryWarningMegabytes == 320; }},
        {"ZAVE_MEMORY_WARNING_MB", "99999999999999999999",
         "a whole number of megabytes (0: no memory warnings); the default of 320 MB is kept",
         [](const Environment& s) { return s.memoryWarningMegabytes == 320; }},
    };
    for (const auto& c : cases) {
        const auto settings = readTable({{c.variable, c.value}});
        const std::string shown = std::string(c.variable) + "=\"" + c.value + "\"";
        EXPECT_TRUE(c.holds(settings)) << shown;
        // Ends the test on a mismatch, because front() on an empty list would be undefined.
        ASSERT_EQ(settings.problems.size(), 1u) << shown;
        const auto& problem = settings.problems.front();
        EXPECT_EQ(problem.setting, c.variable);
        EXPECT_EQ(problem.value, c.value);
        EXPECT_EQ(problem.message,
                  std::string(c.variable) + " in the environment is \"" + c.value + "\", which is none of " + c.message);
        EXPECT_EQ(problem.stopsLaunch, c.stopsLaunch) << shown;
    }
    // The media clock's rate has no fallback: the launch ends with this text.
    for (const char* rate : {"0", "-3", "fast", "12x", " 2", "inf", "nan", "1e3"}) {
        // The list includes texts that strtod would accept, such as " 2", "inf", "nan" and "1e3".
        // They must be refused as well, so the rate cannot be read by a bare strtod call.
        const auto settings = readTable({{"ZAVE_MEDIA_CLOCK_RATE", rate}});
        // The record still holds the usual rate after a refusal. Only the stopsLaunch flag tells
        // the caller not to go on with it.
        EXPECT_EQ(settings.mediaClockRate, 1.0) << rate;
        ASSERT_EQ(settings.problems.size(), 1u) << rate;
        EXPECT_EQ(settings.problems[0].message, std::string("ZAVE_MEDIA_CLOCK_RATE must be a positive number (1 plays "
                                                            "media in real time), not \"") + rate + "\".");
        EXPECT_TRUE(settings.problems[0].stopsLaunch);
    }
}

TEST(Settings, EachRefusedItemOfAListIsItsOwnProblemAndTheOthersAreKept) {
    // "category" is accepted, "sound" is unknown and "Activation" fails on its capital letter, so
    // the result is {true, false} with two problems in the order of the list.
    const auto settings = readTable({{"ZAVE_AUDIO_SESSION_FAILURE", "category,sound,Activation"}});
    EXPECT_EQ(settings.audioSessionFailures, (Runtime::Settings::AudioSessionFailures{true, false}));
    ASSERT_EQ(settings.problems.size(), 2u);
    // The problem names the refused item alone, not the whole text of the variable.
    EXPECT_EQ(settings.problems[0].value, "sound");
    EXPECT_EQ(settings.problems[1].value, "Activation");
}

TEST(Settings, TheLocaleIsTheFirstOfItsThreeVariables) {
    // The three checks together fix the order: LC_TIME goes before LANG, LC_ALL goes before
    // LC_TIME, and an empty LC_ALL is passed over as if it were unset.
    EXPECT_EQ(readTable({{"LC_TIME", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}).locale, "de_DE.UTF-8");
    EXPECT_EQ(readTable({{"LC_ALL", "tr_TR"}, {"LC_TIME", "de_DE.UTF-8"}}).locale, "tr_TR");
    EXPECT_EQ(readTable({{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}).locale, "fr_FR.UTF-8");
}

TEST(Settings, ARefusedValueIsLoggedWhenFirstReadAndAgainOnlyAfterItWasGone) {
    ScopedEnv mail("ZAVE_CAN_SEND_MAIL", "maybe");
    const std::string report =
        "ZAVE_CAN_SEND_MAIL in the environment is \"maybe\", which is none of 1, true, yes, 0, false, no; "
        "mail cannot be sent";
    std::optional<bool> canSendMail;
    // Reads the environment twice while errors are collected, yet a single report is expected, so
    // a refused value that has not changed is not logged again.
    auto errors = TestSupport::errorsLoggedBy([&] {
        canSendMail = Runtime::Settings::environment().canSendMail;
        canSendMail = Runtime::Settings::environment().canSendMail;
    });
    EXPECT_EQ(canSendMail, false);
    EXPECT_EQ(errors, std::vector<std::string>{report});
    {
        // For this block the variable holds a good value, and the read inside lets the settings
        // see that the bad one is gone. The end of the block brings "maybe" back, which then
        // counts as new and is reported once more.
        ScopedEnv fine("ZAVE_CAN_SEND_MAIL", "no");
        EXPECT_TRUE(TestSupport::errorsLoggedBy([] { (void)Runtime::Settings::environment(); }).empty());
    }
    errors = TestSupport::errorsLoggedBy([] { (void)Runtime::Settings::environment(); });
    EXPECT_EQ(errors, std::vector<std::string>{report});
}

TEST(Settings, AnInstalledRecordWinsOverTheProcessEnvironmentUntilRemoved) {
    ScopedEnv version("ZAVE_OS_VERSION", "15.0");
    EXPECT_EQ(Runtime::Settings::environment().osVersion, "15.0");
    // The record gets one good value, to tell it from the process environment, and one bad value,
    // so that it carries a problem that can be logged later.
    auto installed = Environment::read([](const char* name) -> std::optional<std::string> {
        // Wrapped in a string_view so that the texts are compared; two plain char pointers would
        // be compared by address.
        if (std::string_view(name) == "ZAVE_OS_VERSION") return "17.2";
        if (std::string_view(name) == "ZAVE_DEVICE_IDIOM") return "tv";
        return std::nullopt;
    });
    // From here on environment() answers from this record throughout the process, so it must be
    // removed at the end or later tests would read it too.
    Runtime::Settings::install(installed);
    std::optional<std::string> installedVersion;
    // install and the reads are kept apart: the errors are collected around the reads only, which
    // is where the record's problem is expected to be logged.
    const auto errors = TestSupport::errorsLoggedBy([&] {
        installedVersion = Runtime::Settings::environment().osVersion;
        (void)Runtime::Settings::environment();
    });
    EXPECT_EQ(installedVersion, "17.2");
    EXPECT_EQ(errors, std::vector<std::string>{"ZAVE_DEVICE_IDIOM in the environment is \"tv\", which is none of phone, "
                                               "pad; phone is used"})
        << "the installed record's problems are logged at its first read, once";
    Runtime::Settings::install(std::nullopt);
    // The variable itself was not touched by the record, so the value set at the top is visible
    // again.
    EXPECT_EQ(Runtime::Settings::environment().osVersion, "15.0");
}

TEST(Sandbox, FoldersAndTheLogAreTheUsersAloneWhateverTheUmask) {
    using std::filesystem::perms;
    // Two levels that do not exist yet, so the parent has to be created as well, and its
    // permissions are checked below along with the rest.
    const auto root = TestSupport::sandboxRoot() / "fresh" / "root";
    ScopedEnv home("ZAVE_HOME", root.c_str());
    // With a umask of 0 the system takes nothing away from the requested mode, so any right for
    // others would show. The umask belongs to the process, so the old one is kept and put back.
    const mode_t old = ::umask(0);
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "private");
    (void)Runtime::Sandbox::documents();
    ::umask(0277);  // would leave the owner unable to write
    (void)Runtime::Sandbox::caches();
    // Removing the file makes the next write create it anew under the second umask. Under 0277 a
    // plain request for 0600 would end up as 0400, and one for 0700 as 0500, so the rights have to
    // be set apart from creation.
    std::filesystem::remove(Runtime::Sandbox::logs() / "zave.log");
    Runtime::Log::write(Runtime::Log::Level::notice, "Zave", "test", "private again");
    ::umask(old);
    // Caches is first asked for under the strict umask and the other folders under the open one,
    // yet all must end with full rights for the owner and none for others.
    for (const auto& folder : {root.parent_path(), root, root / "Documents", root / "Library", root / "Library" / "Logs",
                               root / "Library" / "Caches"})
        EXPECT_EQ(permissionsOf(folder), perms::owner_all) << folder;
    EXPECT_EQ(permissionsOf(root / "Library" / "Logs" / "zave.log"), perms::owner_read | perms::owner_write);
}

TEST(Sandbox, AnUnusableRootIsReportedWithItsPathAndReason) {
    const auto base = TestSupport::sandboxRoot();
    EXPECT_EQ(Runtime::Sandbox::check(), std::nullopt) << "the test's own root is usable";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the loop uses it as a root.
    std::ofstream(base / "plain-file") << "not a folder";
    struct Case {
        std::filesystem::path home;
        std::filesystem::path reported;
        const char* reason;
    };
    // The first two rows hit a plain file, at the root itself and above it. The last uses /proc,
    // where the system lets no one create a folder, so the reason is the system's own error text.
    for (const auto& c : std::vector<Case>{
             {base / "plain-file", base / "plain-file", "it or a folder above it is not a folder"},
             {base / "plain-file" / "below", base / "plain-file" / "below", "it or a folder above it is not a folder"},
             {"/proc/zave-home", "/proc/zave-home", "No such file or directory"},
         }) {
        ScopedEnv home("ZAVE_HOME", c.home.c_str());
        auto problem = Runtime::Sandbox::check();
        // Has to stop the test on failure, since the lines below read through the optional.
        ASSERT_TRUE(problem.has_value()) << c.home;
        EXPECT_EQ(problem->path, c.reported);
        EXPECT_EQ(problem->reason, c.reason);
        EXPECT_EQ(problem->message(), "The data folder " + c.reported.string() + " cannot be used: " + c.reason);
    }
}

TEST(Sandbox, WithoutHomeTheRootIsAPrivateFolderOfThisUser) {
    const auto temporary = TestSupport::sandboxRoot() / "tmp";
    std::filesystem::create_directories(temporary);
    // Set explicitly because create_directories is subject to the umask and might leave the folder
    // closed to others.
    std::filesystem::permissions(temporary, std::filesystem::perms::all);  // like /tmp: everyone may write
    ScopedEnv tmp("TMPDIR", temporary.c_str());
    // A null value unsets the variable. ZAVE_HOME, XDG_DATA_HOME and HOME all have to be gone, as
    // each can supply a place for the root and the temporary folder would then not be used.
    ScopedEnv zave("ZAVE_HOME", nullptr);
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    // The user's number is part of the name, so users who share one temporary folder do not meet
    // in the same place: user 1000 gets "zave-1000".
    const auto expected = temporary / ("zave-" + std::to_string(::getuid()));
    EXPECT_EQ(Runtime::Sandbox::root(), expected);
    // Calling root() above has already created the folder, with rights for its owner alone
    // although the folder around it is open to everyone.
    EXPECT_EQ(permissionsOf(expected), std::filesystem::perms::owner_all);
    EXPECT_EQ(Runtime::Sandbox::check(), std::nullopt);

    // Someone opened it up (or made it before us): it is refused, not used.
    std::filesystem::permissions(expected, std::filesystem::perms::all);
    // The folder has been used a moment ago, so check() must look at the rights again on each call
    // and not remember its earlier answer.
    auto problem = Runtime::Sandbox::check();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->path, expected);
    EXPECT_EQ(problem->reason, "it belongs to another user or others can use it");
}
