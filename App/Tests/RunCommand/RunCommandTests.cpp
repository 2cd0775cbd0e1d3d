// scripts/launch-local run against this build as a person runs it: the page's
// address printed, the app used through its device screen page in headless
// Chromium, stopped with SIGINT to its process group, then launched again on
// the data it kept and on fresh data.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "Tools/TestSupport/HeadlessChromium.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kRoad = "device-page";

// The launch script in its own process group, as a terminal starts a command.
class LaunchScript {
public:
    LaunchScript(const fs::path& home, bool fresh) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text(*entry);
            bool dropped = false;
            for (std::string_view name : {"ZAVE_HOME=", "ZAVE_FRESH=", "ZAVE_BACKEND_URL=", "ZAVE_SETTINGS_FILE="})
                dropped = dropped || text.starts_with(name);
            if (!dropped) environment.emplace_back(text);
        }
        environment.push_back("ZAVE_HOME=" + home.string());
        environment.push_back(std::string("ZAVE_FRESH=") + (fresh ? "1" : "0"));
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        log_ = TestSupport::sandboxRoot() / ("launch-" + std::to_string(++launches_) + ".log");
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::string script = std::string(ZAVE_SOURCE_DIR) + "/scripts/launch-local";
        std::vector<std::string> args{"/bin/bash", script, ZAVE_BIN_DIR};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, "/bin/bash", &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(out[1]);
        out_ = out[0];
    }

    ~LaunchScript() {
        if (pid_ > 0 && !exited_) {
            ::kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    bool started() const { return pid_ > 0; }
    pid_t group() const { return pid_; }
    std::string log() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The page's address once the app has printed it.
    std::optional<std::string> address(double seconds) {
        static const std::regex printed(R"(Device screen: (http://127\.0\.0\.1:\d+/))");
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        std::smatch match;
        while (!std::regex_search(output_, match, printed)) {
            if (!readFor(deadline)) return std::nullopt;
        }
        return match[1].str();
    }

    // Waits for the script to end: its exit status (none after `seconds`).
    std::optional<int> exitStatus(double seconds) {
        auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (readFor(deadline)) {
        }
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0) return std::nullopt;
        pollfd p{pidfd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        close(pidfd);
        if (ready <= 0) return std::nullopt;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // Reads what the script prints until the deadline; false at its end or the deadline.
    bool readFor(Clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[4096];
        ssize_t got = read(out_, chunk, sizeof chunk);
        if (got <= 0) return false;
        output_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    static inline int launches_ = 0;
    pid_t pid_ = 0;
    int out_ = -1;
    bool exited_ = false;
    std::string output_;
    fs::path log_;
};

// The phone's screen on the page, touched where the app lays out its views.
class Page {
public:
    explicit Page(TestSupport::HeadlessChromium& chromium) : chromium_(chromium) {}

    bool shown() {
        return chromium_.waitFor([&] { return !(shownPicture_ = chromium_.imageChecksum("screen")).empty(); }, 60);
    }
    // Where the view of that identifier (else text) is on the phone's screen, if it is.
    std::optional<std::pair<double, double>> find(const std::string& name) {
        auto answer = chromium_.evaluate("fetch('/element?name=' + encodeURIComponent(" + TestSupport::jsonString(name) +
                                         ")).then(r => r.ok ? r.text() : '')");
        static const std::regex point(R"(\{"x":([-0-9.]+),"y":([-0-9.]+)\})");
        std::smatch match;
        if (!answer || !std::regex_match(*answer, match, point)) return std::nullopt;
        return std::pair{std::stod(match[1].str()), std::stod(match[2].str())};
    }
    bool waitFor(const std::string& name, double seconds = 30) {
        return chromium_.waitFor([&] { return find(name).has_value(); }, seconds);
    }
    bool waitGone(const std::string& name, double seconds = 30) {
        return chromium_.waitFor([&] { return !find(name).has_value(); }, seconds);
    }
    // A click on the picture at the view's centre.
    bool click(const std::string& name) {
        auto at = find(name);
        auto origin = chromium_.elementOrigin("screen");
        if (!at || !origin) return false;
        chromium_.click(origin->first + at->first, origin->second + at->second);
        return true;
    }
    bool clickButton(const std::string& id) {
        auto origin = chromium_.elementOrigin(id);
        if (!origin) return false;
        chromium_.click(origin->first + 4, origin->second + 4);
        return true;
    }
    void type(const std::string& text) {
        for (char c : text) {
            const std::string key = TestSupport::jsonString(std::string(1, c));
            chromium_.call("Input.dispatchKeyEvent", "{\"type\":\"keyDown\",\"key\":" + key + ",\"text\":" + key + "}");
            chromium_.call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\",\"key\":" + key + "}");
        }
    }
    void pressReturn() {
        chromium_.call("Input.dispatchKeyEvent",
                       "{\"type\":\"keyDown\",\"key\":\"Enter\",\"code\":\"Enter\",\"windowsVirtualKeyCode\":13}");
        chromium_.call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\",\"key\":\"Enter\",\"code\":\"Enter\"}");
    }
    // Holds the mouse on the phone's screen at a point until `done` holds.
    bool hold(double x, double y, const std::function<bool()>& done) {
        auto origin = chromium_.elementOrigin("screen");
        if (!origin) return false;
        chromium_.mousePressed(origin->first + x, origin->second + y);
        const bool held = chromium_.waitFor(done, 30);
        chromium_.mouseReleased(origin->first + x, origin->second + y);
        return held;
    }
    // Whether the page's picture changed since the last look, waiting for it.
    bool pictureChanged() {
        std::string now;
        const bool changed = chromium_.waitFor([&] {
            now = chromium_.imageChecksum("screen");
            return !now.empty() && now != shownPicture_;
        });
        shownPicture_ = now;
        return changed;
    }
    // Saves the picture as the page shows it, once it has settled on the
    // newest version the server has.
    void save(const std::string& step) {
        chromium_.waitFor([&] {
            auto served = chromium_.evaluate("fetch('/version').then(r => r.text())");
            auto shown = chromium_.evaluate("document.getElementById('screen').src.split('v=')[1]");
            return served && shown && *served == *shown && !chromium_.imageChecksum("screen").empty();
        });
        shownPicture_ = chromium_.imageChecksum("screen");
        auto origin = chromium_.elementOrigin("screen");
        ASSERT_TRUE(origin);
        Roads::savePNG(chromium_.screenshot(origin->first, origin->second, 390, 844, 2), kRoad, step);
    }

private:
    TestSupport::HeadlessChromium& chromium_;
    std::string shownPicture_;
};

// Sends `signal` (to the whole group, as Ctrl-C in a terminal, or to the
// script alone) and expects the script to end with `status` and no process
// of the group to be left; prints how long the stop took.
void expectCleanStop(LaunchScript& script, int signal, bool toGroup, int status) {
    auto began = Clock::now();
    ::kill(toGroup ? -script.group() : script.group(), signal);
    EXPECT_EQ(script.exitStatus(60), status) << script.log();
    std::printf("stopped in %.2f s\n", std::chrono::duration<double>(Clock::now() - began).count());
    EXPECT_TRUE(::kill(-script.group(), 0) != 0 && errno == ESRCH) << "the app or the services are still running";
}

class RunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestSupport::HeadlessChromium::installed())
            GTEST_SKIP() << "chromium is not installed (" << TestSupport::HeadlessChromium::program << ")";
        ASSERT_TRUE(chromium.start(TestSupport::sandboxRoot() / "chromium"));
        fs::create_directories(home);
    }

    // Launches the script and opens its page.
    void open(LaunchScript& script) {
        ASSERT_TRUE(script.started());
        auto address = script.address(120);
        ASSERT_TRUE(address) << "no address printed; the script said:\n" << script.log();
        ASSERT_EQ(chromium.open(*address), std::nullopt);
        ASSERT_TRUE(page.shown()) << "the page never showed the phone's screen";
    }

    // Welcome, the privacy banner when consent is still to be given, then
    // the coach picker.
    void getStarted() {
        ASSERT_TRUE(page.waitFor("onboarding.getStarted", 60)) << "the welcome screen";
        ASSERT_TRUE(page.click("onboarding.getStarted"));
        ASSERT_TRUE(chromium.waitFor([&] { return page.find("onboarding.continue") || page.find(kAcceptConsent); }, 30))
            << "neither the privacy banner nor the coach picker";
        if (page.find(kAcceptConsent)) {
            page.save("privacy-banner");
            ASSERT_TRUE(page.click(kAcceptConsent));
        }
        ASSERT_TRUE(page.waitFor("onboarding.continue")) << "the coach picker";
    }

    static constexpr const char* kAcceptConsent = "Accept and continue";

    fs::path home = TestSupport::sandboxRoot() / "home";
    TestSupport::HeadlessChromium chromium;
    Page page{chromium};
};

TEST_F(RunCommand, ThePageRunsTheFirstStepsAndCtrlCStopsBothKeepingTheDataForTheNextRun) {
    // A file of the person's own beside the app's data: no run removes it.
    std::ofstream(home / "notes.txt") << "mine";
    {
        LaunchScript script(home, /*fresh=*/true);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_TRUE(page.waitFor("onboarding.getStarted", 60));
        page.save("welcome");
        ASSERT_NO_FATAL_FAILURE(getStarted());
        EXPECT_TRUE(page.pictureChanged());
        page.save("coach-picker");

        ASSERT_TRUE(page.click("onboarding.coach.2"));
        EXPECT_TRUE(page.pictureChanged()) << "the chosen coach is marked";
        ASSERT_TRUE(page.click("onboarding.continue"));
        ASSERT_TRUE(page.waitFor("onboarding.name")) << "the chat asks for the name";
        ASSERT_TRUE(page.click("onboarding.name"));
        page.type("Ada");
        ASSERT_TRUE(page.waitFor("Ada")) << "the typed name is on screen";
        page.pressReturn();
        ASSERT_TRUE(page.waitGone("onboarding.name")) << "the name is answered and the chat goes on";
        page.save("name-answered");

        // The staff menu: one finger held on the bottom strip of the screen.
        ASSERT_TRUE(page.hold(195, 830, [&] { return page.find("Done").has_value(); })) << "the staff menu opened";
        EXPECT_TRUE(page.pictureChanged());
        page.save("staff-menu");
        ASSERT_TRUE(page.click("Done"));
        ASSERT_TRUE(page.waitGone("Done")) << "the staff menu closed";
        EXPECT_TRUE(page.find("Ada")) << "back on the chat";
        page.save("staff-menu-closed");

        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
        EXPECT_TRUE(fs::exists(home / "Library" / "Preferences" / "standard.json"));
        EXPECT_GT(fs::file_size(home / "local-services-users.json"), 0u) << "the services' users are kept";
    }
    {
        // Kept data: the coach and the name come back.
        LaunchScript script(home, /*fresh=*/false);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_NO_FATAL_FAILURE(getStarted());
        ASSERT_TRUE(page.click("onboarding.continue")) << "the kept coach lets the picker go on";
        EXPECT_TRUE(page.waitFor("Ada")) << "the chat shows the kept name";
        page.save("kept-name");
        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    }
    {
        // Fresh data: the app starts over, the rest of the folder stays.
        LaunchScript script(home, /*fresh=*/true);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_NO_FATAL_FAILURE(getStarted());
        ASSERT_TRUE(page.click("onboarding.coach.2"));
        ASSERT_TRUE(page.click("onboarding.continue"));
        ASSERT_TRUE(page.waitFor("onboarding.name")) << "the chat asks for the name again";
        EXPECT_FALSE(page.find("Ada")) << "no name kept";
        page.save("fresh-name-question");
        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    }
    EXPECT_TRUE(fs::exists(home / "notes.txt"));
    EXPECT_TRUE(fs::exists(home / "local-services-users.json"));
}

TEST_F(RunCommand, SigtermStopsBothWithItsOwnStatus) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(open(script));
    expectCleanStop(script, SIGTERM, /*toGroup=*/false, 143);
}

} // namespace
