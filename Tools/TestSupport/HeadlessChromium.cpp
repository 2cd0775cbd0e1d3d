/*
 * Drives a browser process by writing commands to one pipe and reading answers from another.
 * Starting spawns the process, and opening a page stores a session id that is then added to each
 * command, so page commands need both steps first. Script evaluation, mouse events and screenshots
 * all go through one blocking call that matches an answer to its command by number. Answers are
 * searched as text rather than parsed. Destruction asks the browser to close and kills it if it
 * does not.
 */
#include "Tools/TestSupport/HeadlessChromium.hpp"

#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

namespace TestSupport {

// Works byte by byte; UTF-8 text passes unchanged, since no byte of a multi-byte character equals
// a quote, backslash or newline.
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

// Takes the first textual match at whatever depth it lies, and needs the value to follow the colon
// without a space. A number, object or null as the value gives none.
std::optional<std::string> jsonField(const std::string& message, const std::string& key) {
    auto at = message.find("\"" + key + "\":\"");
    if (at == std::string::npos) return std::nullopt;
    // Skips the key and four more characters: its two quotes, the colon and the value's opening
    // quote.
    at += key.size() + 4;
    std::string value;
    for (; at < message.size() && message[at] != '"'; ++at) {
        // Steps over the backslash and takes the next character as it is, so an escaped quote does
        // not end the value.
        if (message[at] == '\\' && at + 1 < message.size()) ++at;
        value += message[at];
    }
    return value;
}

bool HeadlessChromium::installed() { return ::access(program, X_OK) == 0; }

// Messages are JSON ended by a NUL byte, to the browser on its descriptor 3
// and from it on its descriptor 4.
bool HeadlessChromium::start(const std::filesystem::path& profile) {
    // Close-on-exec keeps the original pipe ends out of the browser; the copies made on 3 and 4 do
    // not carry the flag and stay open there.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 3);
    posix_spawn_file_actions_adddup2(&actions, out[1], 4);
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    std::string dataDir = "--user-data-dir=" + profile.string();
    // Wide and tall enough for a phone's screen turned either way.
    std::vector<std::string> args{program, "--headless=new", "--disable-gpu", "--no-first-run",
                                  "--remote-debugging-pipe", "--window-size=1000,1000", dataDir};
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The browser's ends must be closed here: while this process held the write end of the answer
    // pipe, a read would never report end of file after the browser exits.
    close(in[0]);
    close(out[1]);
    close(devnull);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    // A pid of 0 means there is no process, so the destructor neither signals nor waits.
    if (spawned != 0) pid_ = 0;
    return spawned == 0;
}

HeadlessChromium::~HeadlessChromium() {
    if (pid_ > 0) {
        // Without a session the command goes to the browser itself and not to the page.
        session_.clear();
        send("Browser.close", "{}");
        // At most 50 rounds of up to 100 ms, so about 5 s at the longest before the process is
        // killed.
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
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
}

std::optional<std::string> HeadlessChromium::open(const std::string& url) {
    // Targets are created at browser level, so an earlier page's session is dropped first. If
    // opening fails, the session stays empty.
    session_.clear();
    auto created = call("Target.createTarget", "{\"url\":" + jsonString(url) + "}", 60);
    auto targetId = created ? jsonField(*created, "targetId") : std::nullopt;
    if (!targetId) return "no page target: " + created.value_or("no answer");
    // With "flatten", the page's messages share this pipe and are told apart by their session id.
    auto attached = call("Target.attachToTarget", "{\"targetId\":\"" + *targetId + "\",\"flatten\":true}");
    auto session = attached ? jsonField(*attached, "sessionId") : std::nullopt;
    if (!session) return "not attached: " + attached.value_or("no answer");
    session_ = *session;
    return std::nullopt;
}

// Messages that do not carry the awaited id, such as events, are dropped as they are read, so one
// call must finish before the next is sent.
std::optional<std::string> HeadlessChromium::call(const std::string& method, const std::string& params, double seconds) {
    int id = send(method, params);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The character after the number is checked too, so that id 1 does not match the answer to id
    // 12.
    const std::string marker = "\"id\":" + std::to_string(id);
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto end = buffer_.find('\0'); end != std::string::npos; end = buffer_.find('\0')) {
            std::string message = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (message.find(marker + ",") != std::string::npos || message.find(marker + "}") != std::string::npos)
                return message;
        }
        // Waiting in slices of 200 ms lets the loop look at its deadline again while the browser
        // is silent.
        if (!pollFor(200)) continue;
        char chunk[65536];
        ssize_t got = read(fromBrowser_, chunk, sizeof chunk);
        // Zero bytes mean the browser has closed its end, so no answer can come any more.
        if (got <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

// The result has to be a string in the script, as jsonField matches quoted values; a number must
// be wrapped in String() first.
std::optional<std::string> HeadlessChromium::evaluate(const std::string& expression) {
    auto answer = call("Runtime.evaluate", "{\"expression\":" + jsonString(expression) +
                                               ",\"returnByValue\":true,\"awaitPromise\":true}");
    if (!answer) return std::nullopt;
    return jsonField(*answer, "value");
}

bool HeadlessChromium::waitFor(const std::function<bool()>& condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The condition is asked before the deadline is looked at, so it is tried at least once
        // even with `seconds` at 0.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        call("Runtime.evaluate", "{\"expression\":\"new Promise(r => setTimeout(r, 100))\",\"awaitPromise\":true}");
    }
}

void HeadlessChromium::mousePressed(double x, double y) {
    call("Input.dispatchMouseEvent", "{\"type\":\"mousePressed\",\"x\":" + std::to_string(x) + ",\"y\":" +
                                         std::to_string(y) + ",\"button\":\"left\",\"clickCount\":1}");
}

void HeadlessChromium::mouseReleased(double x, double y) {
    call("Input.dispatchMouseEvent", "{\"type\":\"mouseReleased\",\"x\":" + std::to_string(x) + ",\"y\":" +
                                         std::to_string(y) + ",\"button\":\"left\",\"clickCount\":1}");
}

void HeadlessChromium::click(double x, double y) {
    // The press has been answered, or its call has given up, before the release is sent.
    mousePressed(x, y);
    mouseReleased(x, y);
}

// Both numbers travel in one text, as "8,120.5" for left 8 and top 120.5. A missing element gives
// a text without a comma, and so none.
std::optional<std::pair<double, double>> HeadlessChromium::elementOrigin(const std::string& id) {
    auto origin = evaluate("(() => { const e = document.getElementById(" + jsonString(id) +
                           "); if (!e) return ''; const b = e.getBoundingClientRect(); return b.left + ',' + b.top; })()");
    if (!origin || origin->find(',') == std::string::npos) return std::nullopt;
    return std::pair{std::stod(origin->substr(0, origin->find(','))), std::stod(origin->substr(origin->find(',') + 1))};
}

// Each pixel adds red, 3 × green and 7 × blue to 31 times the sum so far, cut to 32 bits; alpha is
// left out. A red pixel (255, 0, 0) gives 255, and (0, 1, 0) after it gives 255 × 31 + 3 = 7908.
std::string HeadlessChromium::imageChecksum(const std::string& id) {
    return evaluate(R"((() => {
  const i = document.getElementById()" + jsonString(id) + R"();
  if (!i || !i.complete || i.naturalWidth === 0) return '';
  const c = document.createElement('canvas');
  c.width = i.naturalWidth; c.height = i.naturalHeight;
  const x = c.getContext('2d');
  x.drawImage(i, 0, 0);
  const d = x.getImageData(0, 0, c.width, c.height).data;
  let h = 0;
  for (let k = 0; k < d.length; k += 4) h = (h * 31 + d[k] + d[k + 1] * 3 + d[k + 2] * 7) >>> 0;
  return String(h);
})())")
        .value_or("");
}

std::vector<std::uint8_t> HeadlessChromium::screenshot(double x, double y, double width, double height, double scale) {
    char clip[200];
    std::snprintf(clip, sizeof clip, "{\"format\":\"png\",\"clip\":{\"x\":%.3f,\"y\":%.3f,\"width\":%.3f,\"height\":%.3f,\"scale\":%.5f}}",
                  x, y, width, height, scale);
    auto answer = call("Page.captureScreenshot", clip, 30);
    auto data = answer ? jsonField(*answer, "data") : std::nullopt;
    if (!data || data->size() % 4 != 0) return {};
    // Base64 turns 4 characters into 3 bytes: 8 characters ending in one "=" decode to 6, and the
    // padding taken off leaves 5.
    std::vector<std::uint8_t> png(data->size() / 4 * 3);
    int length = EVP_DecodeBlock(png.data(), reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
    if (length < 0) return {};
    // The decoder counts the padding as bytes.
    std::size_t padding = data->ends_with("==") ? 2 : data->ends_with("=") ? 1 : 0;
    png.resize(static_cast<std::size_t>(length) - padding);
    return png;
}

// Returns the id even when writing fails; the caller notices by getting no answer.
int HeadlessChromium::send(const std::string& method, const std::string& params) {
    int id = ++lastId_;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (!session_.empty()) message += ",\"sessionId\":\"" + session_ + "\"";
    message += "}";
    message.push_back('\0');
    const char* data = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        // A pipe may take just part of a long message, so the rest is written in further rounds.
        ssize_t sent = write(toBrowser_, data, left);
        if (sent <= 0) break;
        data += sent;
        left -= static_cast<std::size_t>(sent);
    }
    return id;
}

bool HeadlessChromium::pollFor(int milliseconds) {
    pollfd p{fromBrowser_, POLLIN, 0};
    // A closed pipe also counts as ready, which lets the following read see the end of file.
    return poll(&p, 1, milliseconds) > 0;
}

} // namespace TestSupport
