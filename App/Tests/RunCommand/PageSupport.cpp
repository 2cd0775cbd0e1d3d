/*
 * Drives the whole app for the page tests: a launch script runs in its own process group, the
 * address it prints is opened in headless Chromium, and touches, keys and screen checks go through
 * that page. PageRoad's steps run in order: open starts the page, getStarted reaches the coach
 * picker, answerTheChat goes on to home, and onboard joins the three. Positions are in the phone's
 * points and are mapped to window pixels just before use. Page keeps the checksum of the last
 * picture it saw, which its waits for change or stillness compare against. The remaining helpers
 * ask the local services what they received, start those services alone, and read files, strings
 * and processes.
 */
#include "App/Tests/RunCommand/PageSupport.hpp"

#include "App/Tests/Roads/RoadSupport.hpp"
#include "Tools/SampleContent/SampleContent.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <regex>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace PageRoads {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Turns seconds with a fraction into the clock's whole ticks: 0.5 becomes 500000000 on a clock
// that counts nanoseconds.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

// --- The launch script ----------------------------------------------------------

LaunchScript::LaunchScript(const fs::path& home, bool fresh, const std::vector<std::string>& extra) {
    // A copy for the child, so the test's own environment stays as it is for the launches that
    // follow.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        bool dropped = false;
        // The "=" belongs to each prefix, so only the exact name is dropped: ZAVE_HOME=/x goes,
        // while a variable named ZAVE_HOMEPAGE would stay.
        for (std::string_view name : {"ZAVE_HOME=", "ZAVE_FRESH=", "ZAVE_BACKEND_URL=", "ZAVE_SETTINGS_FILE=",
                                      "ZAVE_NOTIFICATION_AUTHORIZATION="})
            dropped = dropped || text.starts_with(name);
        if (!dropped) environment.emplace_back(text);
    }
    environment.push_back("ZAVE_HOME=" + home.string());
    environment.push_back(std::string("ZAVE_FRESH=") + (fresh ? "1" : "0"));
    environment.insert(environment.end(), extra.begin(), extra.end());
    // The pointers are taken once the list is complete. Adding a string later could move the
    // others and leave envp pointing at freed memory.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Close-on-exec keeps both pipe ends out of the script. The copy made as its descriptor 1 does
    // not inherit the flag, so standard output still reaches the pipe.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    static int launches = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    log_ = TestSupport::sandboxRoot() / ("launch-" + std::to_string(++launches) + ".log");
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Group 0 makes the child the leader of a new group whose id is its own pid. A signal to -pid_
    // then reaches the script and the processes it left in that group, but not the test itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string script = std::string(ZAVE_SOURCE_DIR) + "/scripts/launch-local";
    std::vector<std::string> args{"/bin/bash", script, ZAVE_BIN_DIR};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns its error number instead of setting errno. A pid_ of 0 marks a launch
    // that failed, and the destructor then has nothing to kill.
    if (posix_spawn(&pid_, "/bin/bash", &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The test must give up its own write end, or read would never report the end of the output
    // and exitStatus would drain until its deadline.
    close(out[1]);
    out_ = out[0];
}

// Kills the whole group, then collects the script so that no zombie remains. After exitStatus has
// collected it this is skipped, since the system may by then have given the pid to another
// process.
LaunchScript::~LaunchScript() {
    if (pid_ > 0 && !exited_) {
        ::kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

// Holds standard error only; standard output goes through the pipe into output_.
std::string LaunchScript::log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Searches all the output again after each read, so a line split between two reads is still found.
// The closing slash in the pattern proves that the port is complete: of port 8080 arriving as "80"
// and then "80/", the first half does not match.
std::optional<std::string> LaunchScript::address(double seconds) {
    static const std::regex printed(R"(Device screen: (http://127\.0\.0\.1:\d+/))");
    const auto deadline = after(seconds);
    std::smatch match;
    while (!std::regex_search(output_, match, printed)) {
        if (!readFor(deadline)) return std::nullopt;
    }
    return match[1].str();
}

// Drains the output first, because a script blocked on a full pipe would never exit. The drain
// ends when every process holding the write end has closed it, or at the deadline; the exit itself
// then gets whatever time is left.
std::optional<int> LaunchScript::exitStatus(double seconds) {
    const auto deadline = after(seconds);
    while (readFor(deadline)) {
    }
    // A pidfd becomes readable when its process ends, which gives a wait with a time limit;
    // waitpid has none.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) return std::nullopt;
    pollfd p{pidfd, POLLIN, 0};
    // Clamped at zero because a negative timeout makes poll wait forever. With no time left, poll
    // still looks once, so a script that has already ended is reported.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    close(pidfd);
    if (ready <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    exited_ = true;
    // Death by a signal is given as shells give it: SIGINT is 2, so 128 + 2 = 130, the same number
    // as a script that exits with 130 by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads what the script prints until the deadline; false at its end or the deadline.
bool LaunchScript::readFor(Clock::time_point deadline) {
    // Whole milliseconds: with less than one left, the deadline counts as reached.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    // A closed pipe also wakes poll, and read then returns 0, which is how the end of the output
    // is told from more text.
    ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return false;
    output_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// With toGroup the signal goes to every process of the group, as Ctrl-C in a terminal does: for
// group 4200, kill gets -4200. Without it only the script hears the signal and has to stop the
// rest itself.
void expectCleanStop(LaunchScript& script, int signal, bool toGroup, int status) {
    auto stopping = Clock::now();
    ::kill(toGroup ? -script.group() : script.group(), signal);
    EXPECT_EQ(script.exitStatus(60), status) << script.log();
    std::printf("stopped in %.2f s\n", std::chrono::duration<double>(Clock::now() - stopping).count());
    // Signal 0 delivers nothing and only asks whether the group still has a member. This must
    // follow exitStatus, since a script that ended but was not yet collected still counts as one.
    EXPECT_TRUE(::kill(-script.group(), 0) != 0 && errno == ESRCH) << "the app or the services are still running";
}

// --- The page ------------------------------------------------------------------

bool Page::shown() {
    // The checksum is stored while waiting, so the first pictureChanged has a picture to compare
    // with.
    return chromium_.waitFor([&] { return !(shownPicture_ = chromium_.imageChecksum("screen")).empty(); }, 60);
}

// The page itself asks the app where the named view is. The name is escaped twice, as a JavaScript
// string and then for the URL, so names with spaces, quotes or Arabic letters arrive whole. An
// unknown name and a failed request both give nothing.
std::optional<Element> Page::find(const std::string& name) {
    auto answer = chromium_.evaluate("fetch('/element?name=' + encodeURIComponent(" + TestSupport::jsonString(name) +
                                     ")).then(r => r.ok ? r.text() : '')");
    if (!answer || answer->empty()) return std::nullopt;
    // With exceptions off, text that is not JSON parses to a discarded value, which the object
    // check turns away.
    auto json = nlohmann::json::parse(*answer, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Element element{json.value("x", 0.0), json.value("y", 0.0), json.value("width", 0.0), json.value("height", 0.0)};
    // A view clipped away whole shows nowhere: a click aims at its centre.
    const auto shown = json.value("shown", nlohmann::json::object());
    // Without a "shown" point in the answer, clicks fall back to the view's own x and y.
    element.shownX = shown.value("x", element.x);
    element.shownY = shown.value("y", element.y);
    return element;
}

bool Page::waitFor(const std::string& name, double seconds) {
    return chromium_.waitFor([&] { return find(name).has_value(); }, seconds);
}

bool Page::waitGone(const std::string& name, double seconds) {
    return chromium_.waitFor([&] { return !find(name).has_value(); }, seconds);
}

// Aims at the point the app reports as visible, which differs from x and y when part of the view
// is clipped.
bool Page::click(const std::string& name) {
    auto at = find(name);
    return at && clickAt(at->shownX, at->shownY);
}

// One scale serves both axes. A screen of 390 points drawn 312 pixels wide has the scale 0.8, so
// the point (100, 50) lies 80 pixels right of and 40 below the picture's corner.
std::optional<Page::Box> Page::box() {
    // The phone is drawn scaled to the window: points map through the box.
    auto answer = chromium_.evaluate(
        "(() => { const b = document.getElementById('screen').getBoundingClientRect();"
        " return JSON.stringify({x: b.left, y: b.top, w: b.width, W: W}); })()");
    if (!answer) return std::nullopt;
    auto json = nlohmann::json::parse(*answer, nullptr, false);
    // W is the divisor of the scale, so a page that does not know its width yet gives no box.
    if (!json.is_object() || json.value("W", 0.0) <= 0) return std::nullopt;
    return Box{json.value("x", 0.0), json.value("y", 0.0), json.value("w", 0.0) / json.value("W", 1.0)};
}

// Waits for the page's queue of requests. The methods that send clicks, drags and keys call it
// last, so a find right after them asks an app that has already handled the input.
void Page::delivered() {
    // Each of the page's requests is answered once the app has handled it.
    chromium_.evaluate("chain.then(() => 'delivered')");
}

// The box is read anew for each click, because save may have widened the window and changed the
// scale.
bool Page::clickAt(double x, double y) {
    auto at = box();
    if (!at) return false;
    chromium_.click(at->left + x * at->scale, at->top + y * at->scale);
    delivered();
    return true;
}

::testing::AssertionResult Page::clickUntil(const std::string& name, const std::string& next, double seconds) {
    // One deadline covers the wait for the name and the clicks after it.
    const auto deadline = after(seconds);
    if (!waitFor(name, seconds)) return ::testing::AssertionFailure() << "\"" << name << "\" never showed";
    // A click may be repeated every three seconds or so, so the named view must bear more than one
    // touch. If the next view comes late, the old one may be gone by the second pass: the click
    // fails, but finding the next view keeps the loop from giving up.
    while (Clock::now() < deadline) {
        // A view a touch cannot reach for a moment (under a view sliding
        // past, in a screen still arriving) is waited for, as a person would.
        if (!click(name) && !find(next) && !waitFor(name, 3))
            return ::testing::AssertionFailure() << "\"" << name << "\" went away";
        if (waitFor(next, 3)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "clicks on \"" << name << "\" never showed \"" << next << "\"";
}

// For the page's own buttons around the phone, whose origin is already in window pixels and needs
// no mapping through the box. The 4 pixels move the click off the corner and into the button.
bool Page::clickButton(const std::string& id) {
    auto origin = chromium_.elementOrigin(id);
    if (!origin) return false;
    chromium_.click(origin->first + 4, origin->second + 4);
    delivered();
    return true;
}

// Takes points. The button goes down at the start, moves in equal steps and comes up at the end;
// hold is how many seconds it rests there first.
bool Page::drag(double fromX, double fromY, double toX, double toY, int steps, double hold) {
    auto at = box();
    if (!at) return false;
    const double left = at->left, top = at->top, k = at->scale;
    chromium_.mousePressed(left + fromX * k, top + fromY * k);
    // Counting from 1 to steps puts the last move on the end point itself: 4 steps from 0 to 100
    // give 25, 50, 75 and 100. The release then adds no distance.
    for (int i = 1; i <= steps; ++i) {
        const double x = left + (fromX + (toX - fromX) * i / steps) * k,
                     y = top + (fromY + (toY - fromY) * i / steps) * k;
        // The buttons mask of 1 says the left button is still down; without it the page would see
        // a pointer passing by and not a drag.
        char params[160];
        std::snprintf(params, sizeof params,
                      R"({"type":"mouseMoved","x":%.1f,"y":%.1f,"button":"left","buttons":1})", x, y);
        chromium_.call("Input.dispatchMouseEvent", params);
    }
    if (hold > 0) {
        // The moves reach the app one after another: the hold counts from
        // the moment the app has handled the last.
        delivered();
        std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    }
    chromium_.mouseReleased(left + toX * k, top + toY * k);
    delivered();
    return true;
}

void Page::type(const std::string& text) {
    // One key per character: a UTF-8 lead byte with its continuation bytes.
    std::vector<std::string> characters;
    // Continuation bytes have the top bits 10. For "é", the bytes C3 A9, C3 masked with C0 gives
    // C0 and starts a character, and A9 gives 80 and joins it. Sending the bytes singly would
    // break the character and the JSON around it.
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !characters.empty()) characters.back() += c;
        else characters.emplace_back(1, c);
    }
    for (const auto& character : characters) {
        const std::string key = TestSupport::jsonString(character);
        // The text field is what makes the browser insert the character; key alone only names the
        // key.
        chromium_.call("Input.dispatchKeyEvent", "{\"type\":\"keyDown\",\"key\":" + key + ",\"text\":" + key + "}");
        chromium_.call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\",\"key\":" + key + "}");
    }
    delivered();
}

// For keys that act and insert no text of their own. Both names go into the JSON unescaped, so
// they must be plain words such as Enter.
void Page::key(const std::string& key, const std::string& code, int virtualKey) {
    const std::string fields = "\"key\":\"" + key + "\",\"code\":\"" + code + "\"";
    chromium_.call("Input.dispatchKeyEvent",
                   "{\"type\":\"keyDown\"," + fields + ",\"windowsVirtualKeyCode\":" + std::to_string(virtualKey) + "}");
    chromium_.call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"," + fields + "}");
    delivered();
}

void Page::pressReturn() { key("Enter", "Enter", 13); }

void Page::pressBackspace(int times) {
    for (int i = 0; i < times; ++i) key("Backspace", "Backspace", 8);
}

// Presses and keeps the finger down until done holds or 30 seconds pass. The release follows in
// both cases, so a failed wait leaves no button down for the next step.
bool Page::hold(double x, double y, const std::function<bool()>& done) {
    auto at = box();
    if (!at) return false;
    chromium_.mousePressed(at->left + x * at->scale, at->top + y * at->scale);
    const bool held = chromium_.waitFor(done, 30);
    chromium_.mouseReleased(at->left + x * at->scale, at->top + y * at->scale);
    delivered();
    return held;
}

// Reads the picture at its natural size through a canvas, so the scale the window draws it at
// plays no part. With a picture 780 pixels wide and W at 390, k is 2 and the point (10, 20.25)
// reads pixel (20, 41).
std::optional<Page::Colour> Page::pixel(double x, double y) {
    char point[96];
    std::snprintf(point, sizeof point, "%.2f, %.2f", x, y);
    const auto shown = chromium_.evaluate(
        "((x, y) => { const i = document.getElementById('screen'); const c = document.createElement('canvas');"
        " c.width = i.naturalWidth; c.height = i.naturalHeight; const g = c.getContext('2d'); g.drawImage(i, 0, 0);"
        " const k = i.naturalWidth / W;"
        " return Array.from(g.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data).join(' '); })(" +
        std::string(point) + ")");
    // The answer is four numbers, such as "255 0 0 255"; the first three are read and the opacity
    // is left.
    Colour colour;
    if (!shown || std::sscanf(shown->c_str(), "%d %d %d", &colour.red, &colour.green, &colour.blue) != 3)
        return std::nullopt;
    return colour;
}

// Compares with the last picture remembered, not with the one on screen at the call: a change that
// came in between is reported at once. The new checksum is then remembered, so the next call
// counts from here.
bool Page::pictureChanged(double seconds) {
    std::string now;
    const bool changed = chromium_.waitFor(
        [&] {
            // An empty checksum means there is no picture to compare at this moment, which must
            // not pass for a change.
            now = chromium_.imageChecksum("screen");
            return !now.empty() && now != shownPicture_;
        },
        seconds);
    if (!now.empty()) shownPicture_ = now;
    return changed;
}

// True once the picture has stood unchanged for a full stretch of still seconds; each change
// starts the stretch again. With quiet(0.5, 5) and changes at 0.2 and 0.4 seconds, it returns at
// about 0.9. The deadline is checked between stretches, so the last one may run past it.
bool Page::quiet(double still, double seconds) {
    const auto deadline = after(seconds);
    while (Clock::now() < deadline)
        if (!pictureChanged(still)) return true;
    return false;
}

// The page is up to date when the version the app serves equals the one in the picture's address,
// and that picture has loaded. For an address ending in "v=12" the split leaves "12".
bool Page::settled() {
    return chromium_.waitFor([&] {
        auto served = chromium_.evaluate("fetch('/version').then(r => r.text())");
        auto shown = chromium_.evaluate("document.getElementById('screen').src.split('v=')[1]");
        return served && shown && *served == *shown && !chromium_.imageChecksum("screen").empty();
    });
}

void Page::save(const std::string& road, const std::string& step) {
    settled();
    // Later waits for change count from the picture that is saved here.
    shownPicture_ = chromium_.imageChecksum("screen");
    // The screen's size in points is the page's W and H (the picture's own
    // size, which follows it when the screen turns); the image element's
    // width and height are the size it is drawn at, scaled to the window.
    // A turned screen may be wider than the window, which then widens so
    // that all of it is drawn.
    const auto size = nlohmann::json::parse(
        chromium_.evaluate("JSON.stringify({w: W, h: H, inner: window.innerWidth})").value_or(""), nullptr, false);
    const double width = size.is_object() ? size.value("w", 390.0) : 390,
                 height = size.is_object() ? size.value("h", 844.0) : 844;
    // Leaves a margin around the phone: a screen 844 points wide in a window of 800 needs 884, so
    // the window becomes 924 wide.
    if (size.is_object() && width + 40 > size.value("inner", 0.0)) {
        char metrics[160];
        std::snprintf(metrics, sizeof metrics,
                      R"({"width":%d,"height":1000,"deviceScaleFactor":0,"mobile":false})",
                      static_cast<int>(width) + 80);
        chromium_.call("Emulation.setDeviceMetricsOverride", metrics);
    }
    // Read only after the window may have widened, since that changes both the corner and the
    // scale.
    auto at = box();
    ASSERT_TRUE(at);
    // Two pixels per point, whatever size the window draws the phone at.
    const auto png = chromium_.screenshot(at->left, at->top, width * at->scale, height * at->scale, 2 / at->scale);
    // The whole screen, no more and no less: the picture's size, read from
    // its header, is the screen's at two pixels per point.
    ASSERT_GE(png.size(), 24u) << step << ": no picture";
    // PNG numbers have their highest byte first: 00 00 03 0C is 780, the width of a 390 point
    // screen at two pixels per point.
    const auto field = [&](std::size_t offset) {
        return (std::uint32_t{png[offset]} << 24) | (std::uint32_t{png[offset + 1]} << 16) |
               (std::uint32_t{png[offset + 2]} << 8) | std::uint32_t{png[offset + 3]};
    };
    // At a drawn scale of 0.8 the shot covers 312 window pixels and is enlarged 2.5 times, which
    // gives 780 again. A mismatch means that part of the screen was cut off or the scale was
    // wrong.
    EXPECT_EQ(field(16), static_cast<std::uint32_t>(std::lround(2 * width))) << step << ": the picture's width";
    EXPECT_EQ(field(20), static_cast<std::uint32_t>(std::lround(2 * height))) << step << ": the picture's height";
    Roads::savePNG(png, road, step);
}

// --- What the services serve and the app keeps ---------------------------------------

const SampleNames& sampleNames() {
    // Built once, on first use, from the sample content itself, so no running service is needed. A
    // missing field throws here instead of giving an empty name.
    static const SampleNames names = [] {
        SampleNames out;
        const auto content = nlohmann::json::parse(SampleContent::deploymentJSON(SampleContent::standard()));
        for (const auto& focus : content.at("focus"))
            out.focuses.push_back({focus.at("_identifier").get<std::string>(), focus.at("name").get<std::string>()});
        // The chat shows the courses by id, and answerTheChat relies on this order for its first
        // and second course. Ids compare as text, so "a10" comes before "a2".
        std::sort(out.focuses.begin(), out.focuses.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const auto& pose : content.at("pose"))
            out.poses.push_back({pose.at("name").get<std::string>(), pose.at("level").get<std::string>()});
        for (const auto& daily : content.at("daily_class")) out.dailyClasses.push_back(daily.at("name").get<std::string>());
        return out;
    }();
    return names;
}

std::optional<std::string> servicesControl(const fs::path& home, const std::string& path) {
    return servicesControlRequest(home, path, std::nullopt);
}

std::optional<std::string> servicesControlRequest(const fs::path& home, const std::string& path,
                                                  const std::optional<std::string>& postBody) {
    // The settings are read at every call, so services started again with another port or token
    // are found. Each line is split at its first "=", which leaves later ones in the value:
    // "A=b==" gives "b==". A missing file reads as empty and ends in nothing below.
    std::map<std::string, std::string> settings;
    std::istringstream lines(readFile(home / "local-services" / "services.env"));
    for (std::string line; std::getline(lines, line);)
        if (auto equals = line.find('='); equals != std::string::npos)
            settings[line.substr(0, equals)] = line.substr(equals + 1);
    const std::string base = settings["ZAVE_SERVICES_CONTROL_URL"], token = settings["ZAVE_SERVICES_CONTROL_TOKEN"],
                      authority = settings["ZAVE_EXTRA_CA_FILE"];
    if (base.empty() || token.empty() || authority.empty()) return std::nullopt;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::nullopt;
    std::string body;
    const std::string url = base + path, header = "Control-Token: " + token;
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    // Setting the fields turns the request into a POST, even when the body is empty; otherwise
    // curl sends a GET. Curl keeps the pointer and does not copy the text, so the body must live
    // until the transfer is over.
    if (postBody) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    // Certificates are checked against the authority named in the settings file in place of curl's
    // default bundle.
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authority.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // The plus turns the lambda into a plain function pointer, which a call with variable
    // arguments needs. Returning the full size tells curl that everything was taken; a smaller
    // number would abort the transfer.
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    const CURLcode result = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Curl reads the header list during the transfer, so it is freed only now.
    curl_slist_free_all(headers);
    // Only a 200 counts. Redirects are not followed, so a 302 gives nothing, just as a refused
    // connection does.
    if (result != CURLE_OK || status != 200) return std::nullopt;
    return body;
}

// A missing file reads as empty, which lets callers poll a log or settings file before it has been
// written.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the places marked %@ from left to right: "%@ of %@" with 3 and 10 gives "3 of 10".
// Arguments beyond the last place are ignored, places without an argument stay as they are, and an
// unknown key throws.
std::string appString(const std::string& key, const std::vector<std::string>& arguments) {
    const auto strings =
        nlohmann::json::parse(readFile(fs::path(ZAVE_SOURCE_DIR) / "App/Resources/Strings/en/Localizable.json"));
    std::string text = strings.at(key).get<std::string>();
    std::size_t at = 0;
    for (const auto& argument : arguments) {
        at = text.find("%@", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, argument);
        // Moves past the inserted text, so an argument that itself contains %@ is not filled
        // again.
        at += argument.size();
    }
    return text;
}

// --- The roads' fixture ------------------------------------------------------------

void PageRoad::SetUp() {
    if (!TestSupport::HeadlessChromium::installed())
        GTEST_SKIP() << "chromium is not installed (" << TestSupport::HeadlessChromium::program << ")";
    // The suite and test names make the directory, so each test has a home and a browser profile
    // of its own.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path root = TestSupport::sandboxRoot() / (std::string(test->test_suite_name()) + "." + test->name());
    home = root / "home";
    fs::create_directories(home);
    ASSERT_TRUE(chromium.start(root / "chromium"));
    began = Clock::now();
}

void PageRoad::TearDown() {
    std::printf("the road took %.1f s\n", std::chrono::duration<double>(Clock::now() - began).count());
}

void PageRoad::open(LaunchScript& script) {
    ASSERT_TRUE(script.started());
    auto address = script.address(120);
    ASSERT_TRUE(address) << "no address printed; the script said:\n" << script.log();
    // An empty answer is success; anything else is printed by the failed assertion.
    ASSERT_EQ(chromium.open(*address), std::nullopt);
    ASSERT_TRUE(page.shown()) << "the page never showed the phone's screen";
}

// An empty road walks the same steps and saves no pictures. The assertions only leave this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void PageRoad::getStarted(const std::string& road) {
    ASSERT_TRUE(page.waitFor("onboarding.getStarted", 60)) << "the welcome screen";
    if (!road.empty()) page.save(road, "welcome");
    ASSERT_TRUE(page.click("onboarding.getStarted"));
    // Either screen may come next, so the wait takes whichever shows first. Both ways end at the
    // coach picker.
    ASSERT_TRUE(chromium.waitFor([&] { return page.find("onboarding.continue") || page.find(kAcceptConsent); }, 30))
        << "neither the privacy banner nor the coach picker";
    if (page.find(kAcceptConsent)) {
        if (!road.empty()) page.save(road, "privacy-banner");
        ASSERT_TRUE(page.clickUntil(kAcceptConsent, "onboarding.continue"));
    }
    ASSERT_TRUE(page.waitFor("onboarding.continue")) << "the coach picker";
}

// Returns the name of the course it chose, or an empty string if it had to stop early. It reports
// with EXPECT because gtest's ASSERT macros can only leave a function that returns void. The last
// argument is the name as the screen shows it, for when that differs from what is typed.
std::string PageRoad::answerTheChat(const std::string& name, const std::string& road,
                                    const std::function<void()>& atTheCourses, const std::string& shown) {
    auto picture = [&](const std::string& step) {
        if (!road.empty()) page.save(road, step);
    };
    picture("coach-picker");
    EXPECT_TRUE(page.clickUntil("onboarding.coach.1", "onboarding.continue"));
    EXPECT_TRUE(page.clickUntil("onboarding.continue", "onboarding.name")) << "the chat asks for the name";
    EXPECT_TRUE(page.click("onboarding.name"));
    page.type(name);
    EXPECT_TRUE(page.waitFor(shown.empty() ? name : shown)) << "the typed name is on screen";
    picture("chat-name");
    page.pressReturn();
    EXPECT_TRUE(page.waitFor("I'm female")) << "the chat asks for the gender";
    picture("chat-gender");
    EXPECT_TRUE(page.clickUntil("I'm female", "Not set")) << "the chat asks for the birth year";
    picture("chat-birth-year");

    // The wheel stands at "Not set", below the years: the finger drags it
    // down three rows at a time, holding still before it lifts, until 1988
    // is on the wheel, then picks it.
    const auto middle = page.find("Not set");
    EXPECT_TRUE(middle);
    if (!middle) return {};
    // Looks for 1988 before each drag and gives up after 40. With a row 40 points high and its
    // middle at 400, the finger goes from 360 to 480, which is three rows.
    for (int drags = 0; drags < 40 && !page.find("1988"); ++drags) {
        page.drag(middle->x, middle->y - middle->height, middle->x, middle->y + 2 * middle->height, 6, 0.3);
        // The wheel must come to rest before the next look, or the year would be found at a place
        // it is just leaving.
        page.quiet(0.5, 5);
    }
    EXPECT_TRUE(page.click("1988")) << "the wheel reached 1988";
    page.quiet(0.5, 5);
    picture("chat-birth-year-chosen");
    EXPECT_TRUE(page.clickUntil("Confirm", "Intermediate")) << "the chat asks for the level";
    picture("chat-level");
    EXPECT_TRUE(page.clickUntil("Intermediate", "Yes")) << "the chat asks about studio classes";
    picture("chat-studio-class");

    // The courses, in the order of their ids: the second is brought to the
    // middle with a swipe to the left, then chosen.
    const auto& focuses = sampleNames().focuses;
    EXPECT_GE(focuses.size(), 2u);
    // The code below uses the first two courses, and the EXPECT above does not stop it from going
    // on.
    if (focuses.size() < 2) return {};
    EXPECT_TRUE(page.clickUntil("Yes", focuses[0].name)) << "the chat shows the courses";
    picture("chat-course");
    // The caller's own checks run here, while the first course is still in the middle and before
    // the swipe moves it.
    if (atTheCourses) atTheCourses();
    const auto first = page.find(focuses[0].name);
    EXPECT_TRUE(first);
    if (!first) return {};
    page.drag(first->x, first->y, first->x - 240, first->y);
    // The row glides on after the finger leaves, then rests.
    EXPECT_TRUE(chromium.waitFor([&] {
        // Compares with where the first course stood before the swipe: within 40 points of that
        // place, the second has taken it.
        const auto second = page.find(focuses[1].name);
        return second && std::abs(second->x - first->x) < 40;
    })) << "the swipe brought the second course to the middle";
    page.settled();
    picture("chat-course-swiped");
    EXPECT_TRUE(page.clickUntil(focuses[1].name, "60'")) << "the chat asks for the class length";
    picture("chat-class-length");
    EXPECT_TRUE(page.clickUntil("60'", "onboarding.close")) << "the chat is done";
    picture("chat-all-set");
    EXPECT_TRUE(page.clickUntil("onboarding.close", "home.courseCard", 60)) << "the tab bar, on home";
    return focuses[1].name;
}

// Gives the tile only when it lies wholly above the tab bar, at 844 - 80 = 764 points, since a
// touch lower down could land on the bar. After four drags without that, it gives nothing.
std::optional<Element> PageRoad::showTheDaysClass() {
    // How far one drag scrolls depends on how fast the browser sends its
    // moves, so the list is dragged until the tile shows.
    constexpr double kTabBarTop = 844 - 80;
    auto tile = page.find("home.dailyClass");
    for (int drags = 0; drags < 4 && !(tile && tile->bottom() < kTabBarTop); ++drags) {
        // The first drag covers 400 points and the later ones 150 each, so once the list is close
        // to the tile it moves in smaller steps.
        page.drag(195, 700, 195, drags == 0 ? 300 : 550);
        // Waits for the list to move before the tile's place is read again.
        page.pictureChanged(5);
        tile = page.find("home.dailyClass");
    }
    if (tile && tile->bottom() < kTabBarTop) return tile;
    return std::nullopt;
}

void PageRoad::onboard(LaunchScript& script, const std::string& road) {
    ASSERT_NO_FATAL_FAILURE(open(script));
    ASSERT_NO_FATAL_FAILURE(getStarted(road));
    // HasFailure covers the whole test, so what failed before the chat is noted first and is not
    // blamed on it. A failure that appears during the chat becomes fatal below, which lets the
    // caller's ASSERT_NO_FATAL_FAILURE stop the test.
    const bool failedBefore = HasFailure();
    answerTheChat("Ada", road);
    ASSERT_TRUE(failedBefore || !HasFailure()) << "the onboarding did not reach the tab bar";
}

} // namespace PageRoads

namespace PageRoads {

std::optional<std::string> servicesControlPost(const fs::path& home, const std::string& path, const std::string& body) {
    return servicesControlRequest(home, path, body);
}

// --- Services started by the road ----------------------------------------------------

ServicesProcess::ServicesProcess(const fs::path& home) : home_(home) {
    const fs::path settings = home / "local-services";
    fs::create_directories(settings);
    // A file left by earlier services in the same home would otherwise count towards being ready
    // before the new ones listen.
    fs::remove(settings / "Info.json");
    static int runs = 0;
    log_ = TestSupport::sandboxRoot() / ("services-" + std::to_string(++runs) + ".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = std::string(ZAVE_BIN_DIR) + "/zave-local-services";
    std::vector<std::string> args{program, "--settings-dir", settings.string(), "--state-file",
                                  (home / "local-services-users.json").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Without attributes the services stay in the test's own process group, unlike the launch
    // script, so the destructor signals this one process and not a group.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) return;
    // The settings file is written once every service listens.
    ready_ = TestSupport::eventually(
        [&] {
            // On a missing file file_size returns the largest possible number, which is above 0,
            // so the error has to be checked as well. The newline at the end shows that the last
            // line was written whole.
            std::error_code error;
            const std::string written = readFile(settings / "services.env");
            return fs::file_size(settings / "Info.json", error) > 0 && !error &&
                   written.find("ZAVE_SERVICES_CONTROL_TOKEN=") != std::string::npos && written.ends_with('\n');
        },
        60);
}

// Asks the services to stop and waits without a time limit until they have, so a later start in
// the same home does not overlap with them.
ServicesProcess::~ServicesProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

// Gives NAME=value entries, the form LaunchScript takes as its extra environment. Lines without
// "=" are left out.
std::vector<std::string> ServicesProcess::environment() const {
    std::vector<std::string> environment{"ZAVE_SETTINGS_FILE=" + (home_ / "local-services" / "Info.json").string()};
    std::istringstream lines(readFile(home_ / "local-services" / "services.env"));
    for (std::string line; std::getline(lines, line);)
        if (line.find('=') != std::string::npos) environment.push_back(line);
    return environment;
}

std::string ServicesProcess::log() const { return readFile(log_); }

// Finds a direct child by its name in /proc; grandchildren do not match. Linux cuts this name to
// 15 characters, so a longer program name must be passed in its cut form.
std::optional<pid_t> childProcess(pid_t parent, const std::string& name) {
    std::error_code error;
    // increment with an error code ends the scan on a failure, where ++ would throw.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const auto& entry = *it;
        const std::string id = entry.path().filename();
        // Processes are the entries made of digits alone; others, such as "self", are passed over.
        if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
        const std::string stat = readFile(entry.path() / "stat");
        // From "42 (my (app)) S 7", the first "(" and the last ")" give the name "my (app)", and
        // what follows gives state S and parent 7. A process that ended during the scan reads as
        // empty and is skipped.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent && stat.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stol(id));
    }
    return std::nullopt;
}

} // namespace PageRoads

namespace PageRoads {

// Gives the action_info of each tracked UserAction of this kind, in the order the service lists
// them. Services that do not answer give an empty list, the same as no such action.
std::vector<nlohmann::json> trackedUserActions(const std::filesystem::path& home, const std::string& kind) {
    std::vector<nlohmann::json> infos;
    const auto events = nlohmann::json::parse(servicesControl(home, "/tracking/events").value_or(""), nullptr, false);
    if (!events.is_array()) return infos;
    for (const auto& event : events) {
        // value throws on anything but an object, so the type is checked before each use.
        if (!event.is_object() || event.value("type", std::string()) != "UserAction") continue;
        const auto data = event.value("data", nlohmann::json::object());
        if (data.is_object() && data.value("action_kind", std::string()) == kind)
            infos.push_back(data.value("action_info", nlohmann::json::object()));
    }
    return infos;
}

} // namespace PageRoads
