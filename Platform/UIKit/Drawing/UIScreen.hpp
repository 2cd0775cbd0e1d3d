#pragma once

#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <memory>

namespace UIKit {

// The display. The main screen's scale and bounds are those of the phone being
// played; a runner or a test sets them.
class UIScreen {
public:
    static UIScreen& main();

    // The display shows a new picture at most once a refresh. Refreshes begin
    // at whole multiples of this on the monotonic clock, the main clock's
    // time base.
    static constexpr std::uint64_t refreshNanoseconds = 16'667'000;
    // The start of the refresh `time` falls in: the time a display link
    // gives the frame being made.
    static constexpr Dispatch::DispatchTime refreshStart(Dispatch::DispatchTime time) {
        return Dispatch::DispatchTime(time.uptimeNanoseconds - time.uptimeNanoseconds % refreshNanoseconds);
    }

    // Pixels per point.
    CGFloat scale() const;
    // The physical pixels per point (the same as `scale` unless set apart).
    CGFloat nativeScale() const;
    // The screen in points.
    CGRect bounds() const;

    void setScale(CGFloat scale);
    void setNativeScale(CGFloat nativeScale);
    void setBounds(CGRect bounds);

    UIScreen();
    ~UIScreen();
    UIScreen(const UIScreen&) = delete;
    UIScreen& operator=(const UIScreen&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace UIKit
