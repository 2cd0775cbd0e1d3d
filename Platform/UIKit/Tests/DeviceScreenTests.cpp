#include "SampleApp.hpp"

#include "Platform/UIKit/DeviceScreenServer.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

using namespace UIKit;

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// The text value of `"key":"..."` in a message.
std::optional<std::string> field(const std::string& message, const std::string& key) {
    auto at = message.find("\"" + key + "\":\"");
    if (at == std::string::npos) return std::nullopt;
    at += key.size() + 4;
    std::string value;
    for (; at < message.size() && message[at] != '"'; ++at) {
        if (message[at] == '\\' && at + 1 < message.size()) ++at;
        value += message[at];
    }
    return value;
}

// Headless Chromium driven over its debugging pipe (messages of JSON ended by
// a NUL byte on descriptors 3 and 4).
class Chromium {
public:
    bool start(const std::filesystem::path& profile) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 3);
        posix_spawn_file_actions_adddup2(&actions, out[1], 4);
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
        std::string dataDir = "--user-data-dir=" + profile.string();
        std::vector<std::string> args{kChromium, "--headless=new", "--disable-gpu", "--no-first-run",
                                      "--remote-debugging-pipe", "--window-size=600,1000", dataDir};
        if (geteuid() == 0) args.push_back("--no-sandbox");
        args.push_back("about:blank");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int spawned = posix_spawn(&pid_, kChromium, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(devnull);
        toChrome_ = in[1];
        fromChrome_ = out[0];
        return spawned == 0;
    }

    ~Chromium() {
        if (pid_ > 0) {
            send("Browser.close", "{}");
            for (int i = 0; i < 50; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = 0;
                    break;
                }
                pollFor(100);
            }
            if (pid_ > 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (toChrome_ >= 0) close(toChrome_);
        if (fromChrome_ >= 0) close(fromChrome_);
    }

    // Sends a command and gives its answer (none after `seconds`).
    std::optional<std::string> call(const std::string& method, const std::string& params, double seconds = 20) {
        int id = send(method, params);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string marker = "\"id\":" + std::to_string(id) + ",";
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto end = buffer_.find('\0'); end != std::string::npos; end = buffer_.find('\0')) {
                std::string message = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (message.find(marker) != std::string::npos || message.find("\"id\":" + std::to_string(id) + "}") != std::string::npos)
                    return message;
            }
            if (!pollFor(200)) continue;
            char chunk[65536];
            ssize_t got = read(fromChrome_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
        return std::nullopt;
    }

    std::string session;

    std::optional<std::string> evaluate(const std::string& expression) {
        auto answer = call("Runtime.evaluate",
                           "{\"expression\":" + jsonString(expression) + ",\"returnByValue\":true}");
        if (!answer) return std::nullopt;
        return field(*answer, "value");
    }

private:
    int send(const std::string& method, const std::string& params) {
        int id = ++lastId_;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
        if (!session.empty() && method != "Browser.close") message += ",\"sessionId\":\"" + session + "\"";
        message += "}";
        message.push_back('\0');
        const char* data = message.data();
        std::size_t left = message.size();
        while (left > 0) {
            ssize_t sent = write(toChrome_, data, left);
            if (sent <= 0) break;
            data += sent;
            left -= static_cast<std::size_t>(sent);
        }
        return id;
    }

    bool pollFor(int milliseconds) {
        pollfd p{fromChrome_, POLLIN, 0};
        return poll(&p, 1, milliseconds) > 0;
    }

    pid_t pid_ = 0;
    int toChrome_ = -1;
    int fromChrome_ = -1;
    int lastId_ = 0;
    std::string buffer_;
};

const char* kPictureChecksum = R"((() => {
  const i = document.getElementById('screen');
  if (!i || !i.complete || i.naturalWidth === 0) return '';
  const c = document.createElement('canvas');
  c.width = i.naturalWidth; c.height = i.naturalHeight;
  const x = c.getContext('2d');
  x.drawImage(i, 0, 0);
  const d = x.getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let k = 0; k < d.length; k += 4) h = (h * 31 + d[k] + d[k + 1] * 3 + d[k + 2] * 7) >>> 0;
  return String(h);
})())";

} // namespace

TEST(DeviceScreen, ServesOnlyLoopbackHostsAndActionsFromThePage) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        const char* method;
        const char* path;
        httplib::Headers headers;
        int status;
    };
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    for (const auto& c : std::vector<Case>{
             {"GET", "/", {}, 200},
             {"GET", "/", {{"Host", "attacker.example:" + std::to_string(server.port())}}, 403},
             {"GET", "/", {{"Host", "127.0.0.1"}}, 403},
             {"POST", "/shake", {}, 403},
             {"POST", "/shake", {{"X-Zave-Screen", "1"}, {"Origin", "http://attacker.example"}}, 403},
             {"POST", "/touch?phase=began&x=oops&y=1", {{"X-Zave-Screen", "1"}}, 400},
         }) {
        auto result = std::string(c.method) == "GET" ? client.Get(c.path, c.headers) : client.Post(c.path, c.headers, "", "text/plain");
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
    }
    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("width=\"390\" height=\"844\""), std::string::npos) << "shown at the phone's size";
}

TEST(DeviceScreen, AClickOnTheAppsButtonChangesTheScreenThePageShows) {
    if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "chromium is not installed (" << kChromium << ")";
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    Driver driver(runner);
    auto app = std::make_shared<SampleApp::AppDelegate>();
    ASSERT_TRUE(runner.launch(app));
    DeviceScreenServer server(runner, 0);
    ASSERT_NE(server.port(), 0);
    auto button = driver.findByIdentifier("home.next");
    ASSERT_TRUE(button);
    CGPoint target = driver.screenCenter(*button);

    std::atomic<bool> finished{false};
    std::string failure, before, after;
    std::thread browser([&] {
        auto fail = [&](std::string why) {
            failure = std::move(why);
            finished = true;
        };
        Chromium chromium;
        if (!chromium.start(TestSupport::sandboxRoot() / "chromium")) return fail("chromium did not start");
        std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
        auto created = chromium.call("Target.createTarget", "{\"url\":" + jsonString(url) + "}", 60);
        auto targetId = created ? field(*created, "targetId") : std::nullopt;
        if (!targetId) return fail("no page target: " + created.value_or("no answer"));
        auto attached = chromium.call("Target.attachToTarget", "{\"targetId\":\"" + *targetId + "\",\"flatten\":true}");
        auto session = attached ? field(*attached, "sessionId") : std::nullopt;
        if (!session) return fail("not attached: " + attached.value_or("no answer"));
        chromium.session = *session;
        auto waitFor = [&](auto condition) {
            for (int i = 0; i < 200; ++i) {
                if (condition()) return true;
                chromium.call("Runtime.evaluate", "{\"expression\":\"new Promise(r => setTimeout(r, 100))\",\"awaitPromise\":true}");
            }
            return false;
        };
        if (!waitFor([&] { return !(before = chromium.evaluate(kPictureChecksum).value_or("")).empty(); }))
            return fail("the page never showed the screen");
        auto origin = chromium.evaluate(
            "(() => { const b = document.getElementById('screen').getBoundingClientRect(); return b.left + ',' + b.top; })()");
        if (!origin) return fail("no picture position");
        double left = std::stod(origin->substr(0, origin->find(','))), top = std::stod(origin->substr(origin->find(',') + 1));
        std::string at = "\"x\":" + std::to_string(left + target.x) + ",\"y\":" + std::to_string(top + target.y);
        chromium.call("Input.dispatchMouseEvent", "{\"type\":\"mousePressed\"," + at + ",\"button\":\"left\",\"clickCount\":1}");
        chromium.call("Input.dispatchMouseEvent", "{\"type\":\"mouseReleased\"," + at + ",\"button\":\"left\",\"clickCount\":1}");
        if (!waitFor([&] {
                after = chromium.evaluate(kPictureChecksum).value_or("");
                return !after.empty() && after != before;
            }))
            return fail("the picture did not change after the click");
        finished = true;
    });
    runner.runUntil([&] { return finished.load(); }, 120);
    browser.join();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_NE(after, before);
    EXPECT_NE(driver.findByIdentifier("detail.card"), nullptr) << "the click pushed the detail screen";
}
