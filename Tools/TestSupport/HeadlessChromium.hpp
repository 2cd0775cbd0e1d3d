#pragma once

// Headless Chromium driven over its debugging pipe, for tests of pages the
// system serves: open a page, run script in it, click and hold with the
// mouse, take pictures of a part of it.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// `text` as a JSON string literal.
std::string jsonString(const std::string& text);
// The text value of `"key":"..."` in a JSON message.
std::optional<std::string> jsonField(const std::string& message, const std::string& key);

class HeadlessChromium {
public:
    static constexpr const char* program = "/usr/bin/chromium";
    static bool installed();

    HeadlessChromium() = default;
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Starts the browser with its profile in `profile`.
    bool start(const std::filesystem::path& profile);
    // Opens `url` in a new page and attaches to it: what went wrong, nothing when it is open.
    std::optional<std::string> open(const std::string& url);

    // Sends a command (to the page once one is open) and gives its answer (none after `seconds`).
    std::optional<std::string> call(const std::string& method, const std::string& params, double seconds = 20);
    // The value of a script expression that gives a text, or a promise of one.
    std::optional<std::string> evaluate(const std::string& expression);
    // Asks `condition` again every 100 ms of the page's own timers until it
    // holds or `seconds` pass; whether it held.
    bool waitFor(const std::function<bool()>& condition, double seconds = 20);

    // Mouse events at a point of the page, in CSS pixels.
    void mousePressed(double x, double y);
    void mouseReleased(double x, double y);
    void click(double x, double y);
    // Where the element `id` lies on the page: left, top.
    std::optional<std::pair<double, double>> elementOrigin(const std::string& id);
    // A checksum of the pixels of the image element `id`; empty while it has no picture.
    std::string imageChecksum(const std::string& id);
    // The page's pixels in the rectangle, as PNG (at `scale`).
    std::vector<std::uint8_t> screenshot(double x, double y, double width, double height, double scale = 1);

private:
    int send(const std::string& method, const std::string& params);
    bool pollFor(int milliseconds);

    pid_t pid_ = 0;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    int lastId_ = 0;
    std::string buffer_;
    std::string session_;
};

} // namespace TestSupport
