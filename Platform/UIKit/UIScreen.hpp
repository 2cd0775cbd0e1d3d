#pragma once

#include "Platform/UIKit/Geometry.hpp"

#include <memory>

namespace UIKit {

// The display. The main screen's scale and bounds are those of the phone being
// played; a runner or a test sets them.
class UIScreen {
public:
    static UIScreen& main();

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
