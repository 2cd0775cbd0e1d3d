#include "Platform/PhoneEmulator/DeviceScreenServer.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Internals/BitmapFile.hpp"
#include "Platform/PhoneEmulator/LaunchMarks.hpp"
#include "Platform/PhoneEmulator/MemoryWatch.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"
#include "Platform/UIKit/Drawing/CGImage.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <signal.h>
#include <cstdint>
#include <cstdio>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace UIKit {

namespace {

constexpr auto kMainThreadWait = std::chrono::seconds(5);
// The page's picture has this many pixels per point.
constexpr int kPictureScale = 2;
// The screen is drawn at most once a refresh of this length, on the grid of
// refreshes that animations step on.
constexpr auto kFrameInterval = std::chrono::nanoseconds(UIScreen::refreshNanoseconds);
// How long the user stays in the app an outside address was handed to (the
// browser, the store, mail, the settings) before coming back.
constexpr double kAwayInOtherApp = 1.5;
// On a stop signal, main-queue work falling due within this many seconds
// still runs.
constexpr double kStopGrace = 1.0;
// How long a request for a newer picture waits at most.
constexpr double kLongPoll = 20;
// How many such requests wait at once: a newer one answers the oldest at
// once, so that polls a page left behind (a closed tab, a cut connection: the
// server only finds out when it answers) never hold the threads that touches
// and typing need. A page keeps one poll waiting.
constexpr std::size_t kWaitingPolls = 3;
// The server's threads: one a connection while it lasts (a browser keeps up
// to six), beside the waiting polls.
constexpr std::size_t kServerThreads = 16;

std::string page(CGSize size) {
    std::string w = std::to_string(static_cast<int>(size.width)), h = std::to_string(static_cast<int>(size.height));
    return R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Phone screen</title>
<style>
body { font-family: sans-serif; background: #222; color: #eee; margin: 16px; }
#screen { width: )" + w + R"(px; height: )" + h + R"(px; border-radius: 24px; display: block; user-select: none; outline: none; }
button { margin: 0 8px 12px 0; }
</style></head>
<body>
<div><button id="shake">Shake</button><button id="memoryWarning">Memory warning</button><button id="background">Background</button><button id="foreground">Foreground</button></div>
<div id="opened" role="status" style="min-height: 1.4em; margin: 0 0 8px 0; color: #9fd"></div>
<img id="screen" src="/screen.bmp?v=0" width=")" + w + R"(" height=")" + h + R"(" draggable="false" tabindex="0" alt="Phone screen">
<script>
let W = )" + w + R"(, H = )" + h + R"(;
const img = document.getElementById('screen');
// The phone is drawn as large as the window lets it, never larger than its
// points; touches map back through the box the picture is drawn in.
function fit() {
  const top = img.getBoundingClientRect().top + window.scrollY;
  const room = Math.min((window.innerWidth - 32) / W, (window.innerHeight - top - 16) / H, 1);
  const scale = room > 0.2 ? room : 0.2;
  img.width = W; img.height = H;
  img.style.width = (W * scale) + 'px'; img.style.height = (H * scale) + 'px';
}
// The box and the touch mapping follow the picture when the screen turns.
img.addEventListener('load', () => {
  const w = img.naturalWidth / )" + std::to_string(kPictureScale) + R"(, h = img.naturalHeight / )" + std::to_string(kPictureScale) + R"(;
  if (w === W && h === H) return;
  W = w; H = h;
  fit();
});
window.addEventListener('resize', fit);
fit();
let version = 0, down = false, chain = Promise.resolve(), opened = null, openedTimer = null;
// An outside address the app handed on: a phone opens it in the app it
// belongs to, and the user comes back; the page says which.
function noteOpened(header) {
  if (!header) return;
  const space = header.indexOf(' ');
  const count = header.slice(0, space), address = header.slice(space + 1);
  if (opened !== null && count !== opened && address) {
    const notice = document.getElementById('opened');
    notice.textContent = 'Opened in another app: ' + address;
    clearTimeout(openedTimer);
    openedTimer = setTimeout(() => { notice.textContent = ''; }, 6000);
  }
  opened = count;
}
function post(path) {
  chain = chain.then(() => fetch(path, {method: 'POST', headers: {'X-Zave-Screen': '1'}})).catch(() => {});
  return chain;
}
const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
// The server answers as soon as it has a picture newer than the one shown.
async function follow() {
  for (;;) {
    try {
      const answer = await fetch('/version?after=' + version, {cache: 'no-store'});
      if (!answer.ok) { await pause(250); continue; }
      noteOpened(answer.headers.get('X-Zave-Opened'));
      const v = parseInt(await answer.text(), 10);
      if (v !== version) { version = v; img.src = '/screen.bmp?v=' + v; }
    } catch (e) { await pause(500); }
  }
}
function at(e) {
  const b = img.getBoundingClientRect();
  return 'x=' + ((e.clientX - b.left) * W / b.width).toFixed(1) + '&y=' + ((e.clientY - b.top) * H / b.height).toFixed(1);
}
img.addEventListener('mousedown', e => { down = true; e.preventDefault(); img.focus(); post('/touch?phase=began&' + at(e)); });
window.addEventListener('mousemove', e => { if (down) post('/touch?phase=moved&' + at(e)); });
window.addEventListener('mouseup', e => { if (down) { down = false; post('/touch?phase=ended&' + at(e)); } });
document.addEventListener('keydown', e => {
  if (e.key === 'Enter') post('/key?name=return');
  else if (e.key === 'Backspace') post('/key?name=backspace');
  else if (e.key.length === 1) post('/text?value=' + encodeURIComponent(e.key));
  else return;
  e.preventDefault();
});
for (const name of ['shake', 'memoryWarning', 'background', 'foreground']) document.getElementById(name).onclick = () => post('/' + name);
follow();
</script>
</body></html>
)";
}

} // namespace

struct DeviceScreenServer::Impl {
    Runner& runner;
    Driver driver;
    httplib::Server server;
    std::thread thread;
    // Set once the listening loop has returned (or never started).
    std::atomic<bool> listenEnded{false};
    int port = 0;
    // The newest picture of the screen, as a BMP file, and its version (0:
    // none yet); it changes only when the screen's pixels did.
    std::mutex pictureMutex;
    std::condition_variable pictureChanged;
    std::uint64_t version = 0;
    // Shared with the responses that are sending it, so that a request for
    // the picture copies nothing and holds the lock only to take it.
    std::shared_ptr<const Internals::BitmapFile> file;
    // Main thread: the last picture drawn and the refresh it was drawn in
    // (the steady clock's time in whole refreshes).
    std::shared_ptr<const CGImage> drawn;
    std::int64_t drawnRefresh = 0;
    // Main thread: told of each new picture drawn.
    std::function<void()> pictureObserver;
    // The digest of the screen last drawn, and what it refers to.
    std::uint64_t drawnDigest = 0;
    std::vector<std::shared_ptr<const void>> drawnDigestKept;
    // A drawn picture waiting for the encoder (the newest replaces an older
    // one), and when it was drawn.
    std::shared_ptr<const CGImage> toEncode;
    std::chrono::steady_clock::time_point toEncodeDrawnAt;
    // When the newest picture was drawn and when its file was ready (for
    // measuring the page's own delay).
    std::chrono::steady_clock::time_point versionDrawnAt, versionEncodedAt;
    std::thread encoder;

    // Main-queue work queued by requests runs only while this lives (it is
    // dropped on the main thread, where that work runs).
    std::shared_ptr<int> alive = std::make_shared<int>();
    std::atomic<bool> stopping{false};

    explicit Impl(Runner& r) : runner(r), driver(r) {}

    // Runs `work` on the main thread and waits for it; false when the main
    // loop does not get to it in time or the server is going away.
    template <class F>
    bool onMain(F work) {
        // The work uses the caller's locals: once the caller has given up it
        // must not start, and once started the caller waits for its end.
        enum : int { pending, taken, abandoned };
        auto claim = std::make_shared<std::atomic<int>>(pending);
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        Dispatch::DispatchQueue::main().async(
            [work = std::move(work), done, claim, weak = std::weak_ptr<int>(alive)]() mutable {
                int expected = pending;
                if (weak.expired() || !claim->compare_exchange_strong(expected, taken)) return;
                work();
                done->set_value();
            });
        auto deadline = std::chrono::steady_clock::now() + kMainThreadWait;
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (!stopping && std::chrono::steady_clock::now() < deadline) continue;
            int expected = pending;
            if (claim->compare_exchange_strong(expected, abandoned)) return false;
            future.wait();
            break;
        }
        return true;
    }

    // On the main thread, after a step of the main loop that may have
    // changed the screen: when what the screen shows changed (its digest),
    // draws it (at most once a refresh, as a display shows a frame a
    // refresh: a change late in one refresh and one early in the next are
    // both shown) and, when its pixels changed, hands the picture to the
    // encoder. An unchanged screen costs a walk of the view tree, no drawing.
    // When the screen was already drawn in this refresh: the seconds until
    // the next one begins.
    std::optional<double> drawFrame() {
        const auto now = std::chrono::steady_clock::now();
        const std::int64_t refresh = now.time_since_epoch() / kFrameInterval;
        if (drawn && refresh == drawnRefresh) {
            // Just past the start, so that the refresh is a new one then.
            const auto next = kFrameInterval * (refresh + 1) + std::chrono::microseconds(100);
            return std::chrono::duration<double>(next - now.time_since_epoch()).count();
        }
        std::vector<std::shared_ptr<const void>> kept;
        const std::uint64_t digest = driver.screenDigest(kPictureScale, kept);
        if (drawn && digest == drawnDigest) return std::nullopt;
        drawnDigest = digest;
        drawnDigestKept = std::move(kept);
        drawnRefresh = refresh;
        auto picture = driver.screenshot(kPictureScale);
        if (!picture) return std::nullopt;
        if (drawn && drawn->width() == picture->width() && drawn->height() == picture->height() &&
            drawn->premultipliedARGB() == picture->premultipliedARGB())
            return std::nullopt;
        drawn = picture;
        LaunchMarks::mark(LaunchMarks::Step::firstFrameDrawn);
        if (pictureObserver) pictureObserver();
        {
            std::lock_guard lock(pictureMutex);
            toEncode = std::move(picture);
            toEncodeDrawnAt = now;
        }
        pictureChanged.notify_all();
        return std::nullopt;
    }

    // The encoder thread: the file of each new picture, then a new version.
    void encodeFrames() {
        for (;;) {
            std::shared_ptr<const CGImage> picture;
            std::chrono::steady_clock::time_point pictureDrawnAt;
            {
                std::unique_lock lock(pictureMutex);
                pictureChanged.wait(lock, [this] { return stopping.load() || toEncode != nullptr; });
                if (stopping) return;
                picture = std::move(toEncode);
                toEncode = nullptr;
                pictureDrawnAt = toEncodeDrawnAt;
            }
            auto encoded = Internals::BitmapFile::of(std::move(picture));
            if (!encoded) continue;
            // The file holds the picture's own words, not a copy: a screen's
            // worth of fresh pages is costly to touch, most of all for the
            // first picture.
            auto made = std::make_shared<const Internals::BitmapFile>(std::move(*encoded));
            LaunchMarks::mark(LaunchMarks::Step::firstFrameEncoded);
            {
                std::lock_guard lock(pictureMutex);
                file = std::move(made);
                ++version;
                versionDrawnAt = pictureDrawnAt;
                versionEncodedAt = std::chrono::steady_clock::now();
            }
            pictureChanged.notify_all();
        }
    }

    // The last outside address the app handed on and how many it has, for
    // the page (under pictureMutex).
    std::string openedURL;
    std::uint64_t openedCount = 0;

    // Polls waiting now (their tickets, oldest first), and those a newer
    // poll released; both under pictureMutex.
    std::set<std::uint64_t> waitingPolls, releasedPolls;
    std::uint64_t nextPoll = 0;

    // Waits (off the main thread) until there is a picture newer than
    // `after`, at most `seconds`, or until kWaitingPolls newer polls wait;
    // the version then current.
    std::uint64_t waitForVersion(std::uint64_t after, double seconds) {
        std::unique_lock lock(pictureMutex);
        const std::uint64_t ticket = nextPoll++;
        const std::uint64_t openedBefore = openedCount;
        waitingPolls.insert(ticket);
        if (waitingPolls.size() > kWaitingPolls) {
            releasedPolls.insert(*waitingPolls.begin());
            waitingPolls.erase(waitingPolls.begin());
            pictureChanged.notify_all();
        }
        pictureChanged.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return stopping.load() || version > after || releasedPolls.contains(ticket) || openedCount != openedBefore;
        });
        waitingPolls.erase(ticket);
        releasedPolls.erase(ticket);
        return version;
    }

    // Whether `text` is one of the loopback names followed by ":<port>".
    bool isLoopbackWithPort(std::string_view text, std::string_view scheme) const {
        if (!text.starts_with(scheme)) return false;
        text.remove_prefix(scheme.size());
        const std::string digits = std::to_string(port);
        for (std::string_view name : {"127.0.0.1", "localhost"})
            if (text.size() == name.size() + 1 + digits.size() && text.starts_with(name) && text[name.size()] == ':' &&
                text.ends_with(digits))
                return true;
        return false;
    }

    bool hostAllowed(const httplib::Request& request) const {
        return isLoopbackWithPort(request.get_header_value("Host"), "");
    }

    // Actions come from the page: a header a cross-site form cannot send,
    // and no foreign origin.
    bool fromPage(const httplib::Request& request) const {
        if (request.get_header_value("X-Zave-Screen") != "1") return false;
        if (!request.has_header("Origin")) return true;
        return isLoopbackWithPort(request.get_header_value("Origin"), "http://");
    }

    void routes() {
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            if (!hostAllowed(request)) {
                response.status = 403;
                response.set_content("Only 127.0.0.1 is served", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (request.method == "POST" && !fromPage(request)) {
                response.status = 403;
                response.set_content("Actions come from the page only", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(page(runner.screenSize()), "text/html; charset=utf-8");
        });
        // The version of the newest picture; with "after", once there is
        // one newer than that (or after a while without).
        server.Get("/version", [this](const httplib::Request& request, httplib::Response& response) {
            std::uint64_t after = 0;
            double seconds = 0;
            if (request.has_param("after")) {
                const std::string text = request.get_param_value("after");
                const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), after);
                if (problem != std::errc() || end != text.data() + text.size()) {
                    response.status = 400;
                    return;
                }
                seconds = kLongPoll;
            }
            const std::uint64_t current = waitForVersion(after, seconds);
            response.set_header("Cache-Control", "no-store");
            {
                // The monotonic clock's nanoseconds when the picture was drawn and encoded.
                std::lock_guard lock(pictureMutex);
                auto ns = [](std::chrono::steady_clock::time_point t) {
                    return std::to_string(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
                };
                response.set_header("X-Zave-Drawn", ns(versionDrawnAt));
                response.set_header("X-Zave-Encoded", ns(versionEncodedAt));
                response.set_header("X-Zave-Opened", std::to_string(openedCount) + " " + openedURL);
            }
            response.set_content(std::to_string(current), "text/plain");
        });
        // For measuring a launch: when its steps happened (the monotonic
        // clock's nanoseconds, 0: not yet), as one JSON object.
        server.Get("/launch", [](const httplib::Request&, httplib::Response& response) {
            std::string text = "{";
            for (int i = 0; i < static_cast<int>(LaunchMarks::Step::count); ++i) {
                const auto step = static_cast<LaunchMarks::Step>(i);
                text += (i ? ",\"" : "\"") + std::string(LaunchMarks::name(step)) +
                        "\":" + std::to_string(LaunchMarks::at(step));
            }
            response.set_header("Cache-Control", "no-store");
            response.set_content(text + "}", "application/json");
        });
        server.Get("/screen.bmp", [this](const httplib::Request&, httplib::Response& response) {
            waitForVersion(0, std::chrono::duration<double>(kMainThreadWait).count());
            std::shared_ptr<const Internals::BitmapFile> picture;
            {
                std::lock_guard lock(pictureMutex);
                picture = file;
            }
            if (!picture) {
                response.status = 503;
                return;
            }
            response.set_header("Cache-Control", "no-store");
            response.set_content_provider(picture->size(), "image/bmp",
                                          [picture](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              const auto piece = picture->piece(offset, length);
                                              return !piece.empty() && sink.write(piece.data(), piece.size());
                                          });
        });
        // For test harnesses: the centre and size of the first visible view
        // with this accessibility identifier (else this text), in the page's
        // points, and as "shown" the part of it the screen shows, where a
        // person sees it and touches it (a view that stands out of a box that
        // clips it shows only within the box); no "shown" when the view is
        // clipped away whole (scrolled out of sight, say); 404 when there is
        // none or a touch at the centre of what shows would not reach it.
        server.Get("/element", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.get_param_value("name");
            std::optional<CGPoint> centre;
            CGSize size{};
            CGRect shown;
            if (name.empty() || !onMain([this, &name, &centre, &size, &shown] {
                    runner.layout();
                    // Only what a touch there would reach, as a person sees it.
                    if (auto view = driver.findReachable(name)) {
                        centre = driver.screenCenter(*view);
                        size = view->bounds().size;
                        shown = driver.shownFrame(*view);
                    }
                })) {
                response.status = name.empty() ? 400 : 503;
                return;
            }
            response.set_header("Cache-Control", "no-store");
            if (!centre) {
                response.status = 404;
                return;
            }
            char text[160];
            std::snprintf(text, sizeof text, "{\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f", centre->x,
                          centre->y, size.width, size.height);
            std::string json = text;
            if (!shown.isEmpty()) {
                std::snprintf(text, sizeof text, ",\"shown\":{\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f}",
                              shown.midX(), shown.midY(), shown.width(), shown.height());
                json += text;
            }
            response.set_content(json + "}", "application/json");
        });
        server.Post("/touch", [this](const httplib::Request& request, httplib::Response& response) {
            std::string phase = request.get_param_value("phase");
            // A point on the screen: two finite numbers, nothing after them.
            auto coordinate = [&request](const char* name) -> std::optional<double> {
                const std::string text = request.get_param_value(name);
                double value = 0;
                const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (problem != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
                    return std::nullopt;
                return value;
            };
            const auto px = coordinate("x"), py = coordinate("y");
            if (!px || !py) {
                response.status = 400;
                return;
            }
            const double x = *px, y = *py;
            if (phase != "began" && phase != "moved" && phase != "ended") {
                response.status = 400;
                return;
            }
            act(response, [this, phase, x, y] {
                std::vector<Runner::Finger> finger{{1, {x, y}}};
                if (phase == "began") runner.touchesBegan(finger);
                else if (phase == "moved") runner.touchesMoved(finger);
                else runner.touchesEnded(finger);
            });
        });
        server.Post("/text", [this](const httplib::Request& request, httplib::Response& response) {
            std::string value = request.get_param_value("value");
            act(response, [this, value] { runner.typeText(value); });
        });
        server.Post("/key", [this](const httplib::Request& request, httplib::Response& response) {
            std::string name = request.get_param_value("name");
            if (name != "return" && name != "backspace") {
                response.status = 400;
                return;
            }
            act(response, [this, name] {
                if (name == "return") runner.pressReturn();
                else runner.deleteBackward();
            });
        });
        server.Post("/shake", [this](const httplib::Request&, httplib::Response& response) {
            act(response, [this] { runner.shake(); });
        });
        // As the system's own warning does, the heap its handlers freed goes back afterwards.
        server.Post("/memoryWarning", [this](const httplib::Request&, httplib::Response& response) {
            act(response, [this] {
                runner.memoryWarning();
                MemoryWatch::releaseFreeHeap();
            });
        });
        server.Post("/background", [this](const httplib::Request&, httplib::Response& response) {
            act(response, [this] { runner.enterBackground(); });
        });
        server.Post("/foreground", [this](const httplib::Request&, httplib::Response& response) {
            act(response, [this] { runner.enterForeground(); });
        });
    }

    // The phone's side of opening an address: web, mail, phone and message
    // links, the store and the settings belong to other apps. Opening one
    // tells the page, and the app goes to the background while the user is
    // in the other app, then comes back (on the main thread).
    static bool belongsToAnotherApp(const Foundation::URL& url) {
        const auto scheme = url.scheme();
        if (!scheme) return false;
        for (const char* known : {"http", "https", "mailto", "tel", "sms", "itms-apps", "app-settings"})
            if (*scheme == known) return true;
        return false;
    }
    bool openInAnotherApp(const Foundation::URL& url) {
        if (!belongsToAnotherApp(url)) return false;
        {
            std::lock_guard lock(pictureMutex);
            openedURL = url.absoluteString();
            ++openedCount;
        }
        pictureChanged.notify_all();
        std::weak_ptr<int> weak = alive;
        Dispatch::DispatchQueue::main().async([this, weak] {
            if (!weak.expired()) runner.enterBackground();
        });
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + kAwayInOtherApp, [this, weak] {
            if (!weak.expired()) runner.enterForeground();
        });
        return true;
    }

    template <class F>
    void act(httplib::Response& response, F work) {
        if (!onMain(std::move(work))) response.status = 503;
        else response.status = 204;
    }
};

DeviceScreenServer::DeviceScreenServer(Runner& runner, int port) : impl_(std::make_unique<Impl>(runner)) {
    impl_->routes();
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // The HTTP library's default options share the port with any other
    // listener (SO_REUSEPORT): a second app would then serve the same page.
    impl_->server.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port == 0) {
        impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    } else if (impl_->server.bind_to_port("127.0.0.1", port)) {
        impl_->port = port;
    }
    if (impl_->port <= 0) {
        impl_->port = 0;
        const std::string problem = "Can't listen on 127.0.0.1:" + std::to_string(port) +
                                    (port == 0 ? "" : ": the port is taken (is another Zave serving it?)");
        Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "DeviceScreen", problem);
        std::fprintf(stderr, "Zave: %s\n", problem.c_str());
        return;
    }
    if (!Runtime::Settings::environment().opensURLsOnDesktop)
        UIApplication::shared().setURLAnswers(Impl::belongsToAnotherApp,
                                              [impl = impl_.get()](const Foundation::URL& url) { return impl->openInAnotherApp(url); });
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listenEnded = true;
    });
    impl_->encoder = std::thread([impl = impl_.get()] { impl->encodeFrames(); });
    runner.setFrameObserver([impl = impl_.get()] { return impl->drawFrame(); });
}

DeviceScreenServer::~DeviceScreenServer() {
    if (impl_->port > 0 && !Runtime::Settings::environment().opensURLsOnDesktop) UIApplication::shared().setURLAnswers(nullptr, nullptr);
    impl_->runner.setFrameObserver(nullptr);
    impl_->alive.reset();
    {
        std::lock_guard lock(impl_->pictureMutex);
        impl_->stopping = true;
    }
    impl_->pictureChanged.notify_all();
    // A stop asked before the listening loop has begun does nothing, and the
    // loop would then never end: wait until it runs (or has given up).
    if (impl_->thread.joinable())
        while (!impl_->listenEnded && !impl_->server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    if (impl_->encoder.joinable()) impl_->encoder.join();
}

int DeviceScreenServer::port() const { return impl_->port; }

void DeviceScreenServer::setPictureObserver(std::function<void()> observer) {
    impl_->pictureObserver = std::move(observer);
}

namespace {

// Set by SIGINT or SIGTERM; the main loop looks at it between its steps.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void interrupt(int) { interrupted.store(true); }

// Plays the phone in real time until a stop signal, then lets the app save
// what it holds as the system would before ending it: to the background,
// then terminating, with the main queue's work run. The stop signals stay
// caught until the process ends, so a second one (the terminal's and the
// script's) does not cut the saving short.
// `pictureObserver` (when given) sets what runs on the main thread each time
// the screen shows a new picture.
int runUntilStopSignal(Runner& runner, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                       const std::function<void()>& started,
                       const std::function<void(std::function<void()>)>& pictureObserver = nullptr) {
    interrupted = false;
    struct sigaction action {};
    action.sa_handler = interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (started) started();
    const bool launched = runner.launch(makeDelegate ? makeDelegate() : nullptr);
    if (!launched) return 1;
    // The system warns the app when its memory grows large (ZAVE_MEMORY_WARNING_MB),
    // and hands the free heap back once the screen has stood still after a change.
    const auto threshold = MemoryWatch::thresholdBytes(Runtime::Settings::environment().memoryWarningMegabytes);
    auto memoryWatch = std::make_unique<MemoryWatch>(MemoryWatch::Settings{.thresholdBytes = threshold.value_or(0)},
                                                     [&runner] { runner.memoryWarning(); });
    runner.setStepObserver([watch = memoryWatch.get()] { watch->poll(); });
    if (pictureObserver) pictureObserver([watch = memoryWatch.get()] { watch->pictureShown(); });
    while (!interrupted) runner.runUntil([] { return interrupted.load(); }, 3600);
    runner.setStepObserver(nullptr);
    if (pictureObserver) pictureObserver(nullptr);
    memoryWatch.reset();
    // What the app scheduled a moment ahead (a switch's change sent once its
    // screen has closed) happens before it saves.
    runner.runWorkDueWithin(kStopGrace);
    runner.enterBackground();
    auto& app = UIApplication::shared();
    if (auto delegate = app.delegate()) delegate->applicationWillTerminate(app);
    Foundation::NotificationCenter::defaultCenter().post(UIApplication::willTerminateNotification, UIApplication::sharedObject());
    runner.settle();
    return 0;
}

} // namespace

int runWithDeviceScreen(const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate, int port) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    DeviceScreenServer server(runner, port);
    if (server.port() == 0) return 2;
    return runUntilStopSignal(
        runner, makeDelegate,
        [&server] {
            std::printf("Device screen: http://127.0.0.1:%d/\n", server.port());
            std::fflush(stdout);
        },
        [&server](std::function<void()> observer) { server.setPictureObserver(std::move(observer)); });
}

int runUntilStopped(const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate) {
    Runner runner(PhoneModel::standard(), Runner::Time::real);
    return runUntilStopSignal(runner, makeDelegate, nullptr);
}

} // namespace UIKit
