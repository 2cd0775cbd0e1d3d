#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace UIKit {

class CGImage;

class UIView;

// What tests (and people, through the device screen page) do with the phone:
// find views, touch, type, shake, move the app between foreground and
// background, open links, let time pass, and look at the screen as text or as
// a picture. Gestures are scripted touch sequences timed on the runner's
// clock, so under manual time they are exact.
class Driver {
public:
    explicit Driver(Runner& runner) : runner_(runner) {}

    // The first visible view, topmost window first and front to back, whose
    // accessibility identifier is `identifier` / whose text is `text`.
    std::shared_ptr<UIView> findByIdentifier(std::string_view identifier) const;
    std::shared_ptr<UIView> findByText(std::string_view text) const;
    // By identifier, else by text.
    std::shared_ptr<UIView> find(std::string_view identifierOrText) const;
    // The first view found as find() does (by identifier, else by text) that
    // a touch at its centre would reach (reachable), or none.
    std::shared_ptr<UIView> findReachable(std::string_view identifierOrText) const;
    // Where a view's centre is on the screen.
    CGPoint screenCenter(const UIView& view) const;
    // The part of a view the screen shows, in the screen's points: its bounds
    // cut by its window and by every view around it (and itself) that clips
    // what it holds, to its bounds or to its mask's frame. Empty when the view
    // is clipped away whole (scrolled out of its scroll view, say).
    CGRect shownFrame(const UIView& view) const;
    // Whether a touch at the centre of the part of the view that shows
    // (shownFrame) reaches it: the touch lands on
    // the view or a view inside it, or on a view holding it that claims its
    // touches with every view between taking touches (not on a view covering
    // it, nor beside a view that takes none). A view that takes no touches (a
    // label) is reached through the view that gets the touches of the views
    // holding it (the one holding the outermost of them that takes none):
    // the touch may land anywhere inside that one.
    bool reachable(const UIView& view) const;

    // A tap at the centre of the view found (false when none is found) or at a point.
    bool tap(std::string_view identifierOrText);
    void tap(CGPoint point);
    // `touches` fingers (10 points apart) held for `seconds`, then lifted.
    bool longPress(std::string_view identifierOrText, double seconds, int touches = 1);
    void longPress(CGPoint point, double seconds, int touches = 1);
    // Fingers that move by `translation` at `velocity` points per second, in
    // steps of 1/60 s, then lift.
    void pan(CGPoint start, CGVector translation, double velocity, int touches = 1);
    bool pan(std::string_view identifierOrText, CGVector translation, double velocity, int touches = 1);
    enum class Direction { left, right, up, down };
    // A quick pan of 200 points (at 1500 points per second unless told).
    bool swipe(std::string_view identifierOrText, Direction direction, double velocity = 1500);
    // Two fingers around `center` moving from 100 points apart to 100 × `scale`, over `seconds`.
    void pinch(CGPoint center, double scale, double seconds);
    bool pinch(std::string_view identifierOrText, double scale, double seconds);

    bool type(const std::string& text) { return runner_.typeText(text); }
    bool pressReturn() { return runner_.pressReturn(); }
    bool deleteBackward() { return runner_.deleteBackward(); }
    void shake() { runner_.shake(); }
    void memoryWarning() { runner_.memoryWarning(); }
    void background() { runner_.enterBackground(); }
    void foreground() { runner_.enterForeground(); }
    bool openURL(const Foundation::URL& url) { return runner_.openURL(url); }
    void advance(double seconds) { runner_.advance(seconds); }

    // The key window's tree, one view a line, indented by depth: the type, the
    // frame, and where set: identifier, text, hidden, alpha, background.
    std::string dumpTree() const;
    static std::string dumpTree(UIView& root);
    // The screen as it shows the visible windows (the key one and those
    // above and below it), at the phone's scale (or the one given); none
    // before there is a key window.
    std::shared_ptr<const CGImage> screenshot(CGFloat scale = 0) const;
    // The same as PNG.
    std::vector<std::uint8_t> screenshotPNG(CGFloat scale = 0) const;
    // A number that changes whenever screenshot(scale) would give other
    // pixels, without drawing (see UIViewRenderer::digestScreen); 0 before
    // there is a key window. `kept` holds what the digest refers to until the next one.
    std::uint64_t screenDigest(CGFloat scale, std::vector<std::shared_ptr<const void>>& kept) const;

    // Compares the key window with the reference picture at `path` (PNG, at
    // the scale given): equal when at most `tolerance` of the pixels differ
    // by more than a few levels. When they differ, or the reference is
    // missing, the new picture is written beside it as "<name>.new.png".
    struct Comparison {
        bool matches = false;
        double difference = 1;
        std::filesystem::path written;
    };
    Comparison compareWithReference(const std::filesystem::path& path, CGFloat scale, double tolerance) const;

private:
    // Touches down at `start`, each finger moving by its vector over
    // `seconds` in steps of 1/60 s, then up.
    void timedMoves(const std::vector<Runner::Finger>& start, const std::vector<CGVector>& moves, double seconds);
    Runner& runner_;
};

} // namespace UIKit
