/*
 * Finds views in the runner's visible windows, plays scripted finger sequences on them, and reads
 * the screen back as text, pictures or a digest. Lookups lay the windows out first and then walk
 * each tree, so they match against current frames and texts. A gesture given by name resolves its
 * view to a screen point and hands over to the form that takes points, which sends touches to the
 * runner and advances its clock in between. Screenshots and reference comparisons also let
 * players' pictures settle before they draw. A Driver holds nothing but a reference to its runner,
 * so the runner has to outlive it.
 */
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/UIKit/Drawing/PictureSettling.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"

#include "Platform/PhoneEmulator/UIViewRenderer.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <typeinfo>

namespace UIKit {

namespace {

// The longest time between two moves of a scripted gesture; timedMoves rounds the number of steps
// up, so a real step may be shorter.
constexpr double kStep = 1.0 / 60;

bool visible(const UIView& view) {
    std::shared_ptr<const UIView> holder;
    for (const UIView* v = &view; v != nullptr;) {
        if (v->isHidden() || v->alpha() < 0.01) return false;
        // `holder` keeps the superview alive while the raw pointer `v` is used; superview() has
        // already been evaluated when the previous holder is let go.
        holder = v->superview();
        v = holder.get();
    }
    return true;
}

// Front to back: later subviews first, each before what lies under it.
std::shared_ptr<UIView> search(const std::shared_ptr<UIView>& view, const std::function<bool(const UIView&)>& match) {
    // A hidden or almost transparent view ends its whole branch, so nothing inside it is found.
    // Each view's own alpha is tested, not the product along the way: 0.05 inside 0.05 still
    // passes.
    if (view->isHidden() || view->alpha() < 0.01) return nullptr;
    auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto found = search(*it, match)) return found;
    // The view itself comes last, so when a button and the label inside it show the same text, the
    // label is the one found.
    return match(*view) ? view : nullptr;
}

// Every match, front to back as search finds them.
void searchAll(const std::shared_ptr<UIView>& view, const std::function<bool(const UIView&)>& match,
               std::vector<std::shared_ptr<UIView>>& found) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) searchAll(*it, match, found);
    if (match(*view)) found.push_back(view);
}

// A view's run-time type name without this layer's namespace and anonymous
// namespaces, its scopes written as in C++ ("SampleApp::Button").
std::string typeName(const UIView& view) {
    std::string name = Foundation::fullTypeName(typeid(view));
    for (std::string_view prefix : {"(anonymous namespace).", "UIKit."}) {
        // Searching again from the start removes every occurrence, as nested scopes can repeat a
        // prefix.
        for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix)) name.erase(at, prefix.size());
    }
    std::string scoped;
    scoped.reserve(name.size() + 8);
    for (char c : name) {
        if (c == '.') scoped += "::";
        else scoped += c;
    }
    return scoped;
}

// Six significant digits without trailing zeros: 100.0 gives "100" and 33.333333 gives "33.3333".
// Rounding leftovers and negative zero are written as "0", so they don't make two dumps differ.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::fabs(value) < 1e-9 ? 0.0 : value);
    return buffer;
}

// Red, green, blue, then alpha. Extended sRGB components may lie outside 0 to 1, so they are
// clamped before scaling; 0.5 becomes 127.5, rounded to 128, written "80".
std::string hex(const UIColor& color) {
    auto c = color.extendedSRGB();
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
    return buffer;
}

void dump(const UIView& view, int depth, std::ostringstream& out) {
    CGRect f = view.frame();
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << typeName(view) << " (" << number(f.minX()) << ","
        << number(f.minY()) << "," << number(f.width()) << "," << number(f.height()) << ")";
    if (!view.accessibilityIdentifier().empty()) out << " id=\"" << view.accessibilityIdentifier() << "\"";
    if (auto text = view.displayedText(); !text.empty()) out << " text=\"" << text << "\"";
    if (view.isHidden()) out << " hidden";
    if (view.alpha() < 1) out << " alpha=" << number(view.alpha());
    if (view.backgroundColor()) out << " bg=" << hex(*view.backgroundColor());
    out << "\n";
    // A hidden view gets its own line but its subviews are left out. A view with alpha 0 is still
    // walked, unlike in search.
    if (view.isHidden()) return;
    for (auto& sub : view.subviews()) dump(*sub, depth + 1, out);
}

} // namespace

std::shared_ptr<UIView> Driver::findByIdentifier(std::string_view identifier) const {
    runner_.layout();
    for (auto& window : runner_.visibleWindows())
        if (auto found = search(window, [&](const UIView& v) { return v.accessibilityIdentifier() == identifier; }))
            return found;
    return nullptr;
}

// The whole text has to be equal, case included: "Save" doesn't find "Save all".
std::shared_ptr<UIView> Driver::findByText(std::string_view text) const {
    runner_.layout();
    for (auto& window : runner_.visibleWindows())
        if (auto found = search(window, [&](const UIView& v) { return v.displayedText() == text; })) return found;
    return nullptr;
}

// The text is tried only after no visible window has the identifier, so an identifier in a lower
// window wins over a text in the topmost one.
std::shared_ptr<UIView> Driver::find(std::string_view identifierOrText) const {
    if (auto byIdentifier = findByIdentifier(identifierOrText)) return byIdentifier;
    return findByText(identifierOrText);
}

CGPoint Driver::screenCenter(const UIView& view) const {
    // The centre is taken from the bounds because convert starts from the view's own coordinates.
    // Adding the window's origin then gives screen points: (50, 20) in a window at (0, 100)
    // becomes (50, 120).
    CGPoint inWindow = view.convert(CGPoint{view.bounds().midX(), view.bounds().midY()}, nullptr);
    CGRect frame = view.window() ? view.window()->frame() : CGRect();
    return {inWindow.x + frame.minX(), inWindow.y + frame.minY()};
}

CGRect Driver::shownFrame(const UIView& view) const {
    const auto window = view.window();
    const CGPoint origin = window ? window->frame().origin : CGPoint();
    auto onScreen = [&](const UIView& v, CGRect rect) {
        const CGRect inWindow = v.convert(rect, nullptr);
        return CGRect(inWindow.minX() + origin.x, inWindow.minY() + origin.y, inWindow.width(), inWindow.height());
    };
    CGRect shown = onScreen(view, view.bounds());
    std::shared_ptr<const UIView> holder;
    // Each turn can only shrink the rectangle, so the walk stops once it is empty. A row 100 high
    // at y 750 in a window 800 high keeps 50 points, with its centre at 775.
    for (const UIView* v = &view; v != nullptr && !shown.isEmpty();) {
        const CALayer& layer = v->layer();
        // The window cuts what it holds even when its layer doesn't mask to bounds.
        if (layer.masksToBounds || v == window.get()) shown = shown.intersection(onScreen(*v, v->bounds()));
        // The mask's frame is in this layer's coordinates, hence the conversion from `v`. Only the
        // frame counts, not the shape the mask draws.
        if (layer.mask) shown = shown.intersection(onScreen(*v, layer.mask->frame));
        holder = v->superview();
        v = holder.get();
    }
    return shown.isEmpty() ? CGRect() : shown;
}

bool Driver::reachable(const UIView& view) const {
    const CGRect shown = shownFrame(view);
    if (shown.isEmpty()) return false;
    const auto hit = runner_.hitTest({shown.midX(), shown.midY()}).view;
    if (!hit) return false;
    if (hit->isDescendant(view)) return true;
    if (view.isUserInteractionEnabled()) {
        // A view that takes touches is reached through a view holding it
        // (a cell that claims its switch's touches) only when every view
        // between takes them too; the window claims none for it.
        for (auto up = view.superview(); up && up->superview(); up = up->superview()) {
            // The hit is compared before the holder's own interaction flag is looked at. The loop
            // stops short of the topmost view, so a hit on the window itself ends as false.
            if (up == hit) return true;
            if (!up->isUserInteractionEnabled()) return false;
        }
        return false;
    }
    // A view that takes no touches (a label, an answer's text in a box the
    // cell highlights itself, a course's name on a card that takes none) is
    // touched through the view that gets the touches of the views holding
    // it: the one holding the outermost of them that takes none. A touch
    // landing anywhere in that one (the cell's own content view lying over
    // the box) is a touch on it. The window takes no touch for a view.
    std::shared_ptr<UIView> taker;
    // `off` tells whether the view one level below takes no touches, and starts true for the view
    // itself. For a label in a box that takes none, in a cell that does, `taker` becomes the box,
    // then the cell, and stays there unless a view further out takes none.
    bool off = true;
    for (auto up = view.superview(); up; up = up->superview()) {
        if (off) taker = up;
        off = !up->isUserInteractionEnabled();
    }
    // A `taker` without a superview is the window, which doesn't count.
    return taker && taker->superview() && hit->isDescendant(*taker);
}

std::shared_ptr<UIView> Driver::findReachable(std::string_view identifierOrText) const {
    runner_.layout();
    // All matches are gathered before any is tested, so a covered first match gives way to the
    // next. Identifier matches go in ahead of text matches to keep find's preference; a view
    // matching both ways is merely listed twice.
    std::vector<std::shared_ptr<UIView>> found;
    for (auto& window : runner_.visibleWindows())
        searchAll(window, [&](const UIView& v) { return v.accessibilityIdentifier() == identifierOrText; }, found);
    for (auto& window : runner_.visibleWindows())
        searchAll(window, [&](const UIView& v) { return v.displayedText() == identifierOrText; }, found);
    for (auto& view : found)
        if (reachable(*view)) return view;
    return nullptr;
}

void Driver::tap(CGPoint point) {
    runner_.touchesBegan({{1, point}});
    runner_.advance(0.05);
    runner_.touchesEnded({{1, point}});
}

// True means that the touches were sent to the view's centre, not that this view received them: a
// view lying over it may get them instead.
bool Driver::tap(std::string_view identifierOrText) {
    auto view = find(identifierOrText);
    if (!view || !visible(*view)) return false;
    tap(screenCenter(*view));
    return true;
}

void Driver::longPress(CGPoint point, double seconds, int touches) {
    std::vector<Runner::Finger> fingers;
    // Finger ids start at 1 and the row grows to the right from `point`: three fingers at x 100
    // stand at 100, 110 and 120.
    for (int i = 0; i < touches; ++i) fingers.push_back({i + 1, {point.x + 10.0 * i, point.y}});
    runner_.touchesBegan(fingers);
    runner_.advance(seconds);
    runner_.touchesEnded(fingers);
}

bool Driver::longPress(std::string_view identifierOrText, double seconds, int touches) {
    auto view = find(identifierOrText);
    if (!view) return false;
    longPress(screenCenter(*view), seconds, touches);
    return true;
}

// `moves` needs one entry for each finger in `start`, as both are read with the same index.
void Driver::timedMoves(const std::vector<Runner::Finger>& start, const std::vector<CGVector>& moves, double seconds) {
    // The small subtraction keeps a rounding error from adding a step when the time is a whole
    // number of steps. 200 points at 1500 per second take 0.133 s, so 8 steps of 25 points. Zero
    // seconds still gives one step, a single jump.
    int steps = std::max(1, static_cast<int>(std::ceil(seconds / kStep - 1e-9)));
    runner_.touchesBegan(start);
    std::vector<Runner::Finger> now = start;
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        // Points are worked out from the start rather than added up, so the last step, where t is
        // 1, lands on the full move without drift.
        for (std::size_t f = 0; f < now.size(); ++f)
            now[f].point = {start[f].point.x + moves[f].dx * t, start[f].point.y + moves[f].dy * t};
        // Time passes before the move, so the last move and the lift fall at the same clock time
        // and the fingers don't rest before lifting.
        runner_.advance(seconds / steps);
        runner_.touchesMoved(now);
    }
    runner_.touchesEnded(now);
}

void Driver::pan(CGPoint start, CGVector translation, double velocity, int touches) {
    std::vector<Runner::Finger> fingers;
    for (int i = 0; i < touches; ++i) fingers.push_back({i + 1, {start.x + 10.0 * i, start.y}});
    double length = std::hypot(translation.dx, translation.dy);
    // The time is the straight length over the velocity: (30, 40) at 100 points per second takes
    // 0.5 s, or 30 steps. A velocity of zero or less makes the whole move one jump.
    timedMoves(fingers, std::vector<CGVector>(fingers.size(), translation), velocity > 0 ? length / velocity : 0);
}

bool Driver::pan(std::string_view identifierOrText, CGVector translation, double velocity, int touches) {
    auto view = find(identifierOrText);
    if (!view) return false;
    pan(screenCenter(*view), translation, velocity, touches);
    return true;
}

bool Driver::swipe(std::string_view identifierOrText, Direction direction, double velocity) {
    CGVector move;
    // The direction is the finger's; y grows downwards, so up is negative.
    switch (direction) {
    case Direction::left: move = {-200, 0}; break;
    case Direction::right: move = {200, 0}; break;
    case Direction::up: move = {0, -200}; break;
    case Direction::down: move = {0, 200}; break;
    }
    return pan(identifierOrText, move, velocity);
}

void Driver::pinch(CGPoint center, double scale, double seconds) {
    // Both fingers move apart (or together) by the same amount.
    double spread = 50 * (scale - 1);
    // With scale 2, `spread` is 50 and the fingers end 200 points apart; with 0.5 it is -25 and
    // they end 50 apart.
    timedMoves({{1, {center.x - 50, center.y}}, {2, {center.x + 50, center.y}}}, {{-spread, 0}, {spread, 0}}, seconds);
}

bool Driver::pinch(std::string_view identifierOrText, double scale, double seconds) {
    auto view = find(identifierOrText);
    if (!view) return false;
    pinch(screenCenter(*view), scale, seconds);
    return true;
}

std::string Driver::dumpTree(UIView& root) {
    root.layoutIfNeeded();
    std::ostringstream out;
    dump(root, 0, out);
    return out.str();
}

std::string Driver::dumpTree() const {
    runner_.layout();
    auto key = runner_.keyWindow();
    return key ? dumpTree(*key) : std::string();
}

// Empty both when there is no key window and when the encoding fails.
std::vector<std::uint8_t> Driver::screenshotPNG(CGFloat scale) const {
    auto picture = screenshot(scale);
    if (!picture) return {};
    auto png = ImageCodec::encodePNG(*picture);
    return png ? png->bytes() : std::vector<std::uint8_t>();
}

// On the manual clock a screenshot shows the players' pictures due at the
// clock's time: a walk of the screen asks every player layer shown for its
// picture, and the screenshot waits (boundedly) for their decoding. In real
// time it shows what the players have decoded so far, as a screen does: a
// new picture wakes the main loop, which draws again.
namespace {
void settlePictures(const Driver& driver, CGFloat scale) {
    if (!Dispatch::MainClock::isManual()) return;
    std::vector<std::shared_ptr<const void>> kept;
    // The digest is asked for only because it walks the screen; its number is dropped. `kept`
    // lives until the wait is over, so what the digest refers to stays alive during it.
    driver.screenDigest(scale, kept);
    PictureSettling::wait();
}
} // namespace

std::shared_ptr<const CGImage> Driver::screenshot(CGFloat scale) const {
    runner_.layout();
    settlePictures(*this, scale);
    if (!runner_.keyWindow()) return nullptr;
    // Every visible window as the screen shows them: the app's, and those
    // above it (alerts, a floating button) or below it.
    auto windows = runner_.visibleWindows();
    std::vector<UIView*> lowestFirst;
    // The runner lists windows topmost first while the renderer takes them lowest first. The raw
    // pointers hold as long as `windows` does.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) lowestFirst.push_back(it->get());
    return UIViewRenderer::renderScreen(lowestFirst, runner_.screenSize(), scale > 0 ? scale : runner_.phone().scale);
}

// The window order and the scale fallback have to stay the same as in screenshot, or the digest
// would describe another picture.
std::uint64_t Driver::screenDigest(CGFloat scale, std::vector<std::shared_ptr<const void>>& kept) const {
    runner_.layout();
    if (!runner_.keyWindow()) return 0;
    auto windows = runner_.visibleWindows();
    std::vector<UIView*> lowestFirst;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) lowestFirst.push_back(it->get());
    return UIViewRenderer::digestScreen(lowestFirst, runner_.screenSize(), scale > 0 ? scale : runner_.phone().scale, kept);
}

Driver::Comparison Driver::compareWithReference(const std::filesystem::path& path, CGFloat scale,
                                                double tolerance) const {
    Comparison result;
    runner_.layout();
    settlePictures(*this, scale);
    auto key = runner_.keyWindow();
    // Without a key window the defaults stand: no match, a difference of 1 and no file written.
    if (!key) return result;
    auto picture = UIViewRenderer::render(*key, scale);
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as no bytes; when decoding gives no picture the difference stays 1.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto reference = ImageCodec::decode(Foundation::Data(std::move(bytes)))) {
        result.difference = UIViewRenderer::difference(**reference, *picture, 8);
        result.matches = result.difference <= tolerance;
    }
    if (!result.matches) {
        auto written = path;
        // "home.png" becomes "home.new.png", so the reference stays as it is, while an earlier new
        // picture is overwritten.
        written.replace_extension(".new.png");
        auto png = ImageCodec::encodePNG(*picture);
        std::ofstream out(written, std::ios::binary);
        if (png) out.write(reinterpret_cast<const char*>(png->bytes().data()), static_cast<std::streamsize>(png->bytes().size()));
        result.written = written;
    }
    return result;
}

} // namespace UIKit
