#pragma once

#include "Platform/Foundation/Values/UUID.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace UIKit {

enum class UIUserInterfaceIdiom { unspecified = -1, phone = 0, pad = 1 };
enum class UIDeviceOrientation { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeLeft = 3,
                                 landscapeRight = 4, faceUp = 5, faceDown = 6 };

// The device the app runs on. The operating-system version and the idiom are
// those of the phone being played: the settings ZAVE_OS_VERSION (default
// "17.0") and ZAVE_DEVICE_IDIOM ("phone", the default, or "pad"), unless a
// runner or a test sets them.
class UIDevice {
public:
    static constexpr const char* orientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    static UIDevice& current();

    // An identifier of this install for the app's vendor: made on first use and
    // kept in the sandbox (Library/Device/identifierForVendor), so it stays the
    // same until the sandbox is removed. None when it can neither be read nor
    // kept.
    std::optional<Foundation::UUID> identifierForVendor() const;

    std::string systemName() const;     // the kernel's name, e.g. "Linux"
    std::string systemVersion() const;  // the simulated version, e.g. "17.0"
    void setSystemVersion(std::string version);
    // Whether systemVersion() is `version` or later, compared number by
    // number ("13" is "13.0"; "13.1" is after "13.0.9").
    bool systemVersionAtLeast(std::string_view version) const;
    // -1, 0 or 1 as `a` is before, equal to or after `b`, by the same rule.
    static int compareVersions(std::string_view a, std::string_view b);
    std::string model() const;          // the machine's hardware name

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(UIUserInterfaceIdiom idiom);

    UIDeviceOrientation orientation() const;
    // The key-value way to force an orientation: key "orientation" with a raw
    // value (1 portrait, 3 landscape left, ...); other keys and values change
    // nothing. Posts the orientation-change notification when it changes.
    void setValue(int value, std::string_view key);
    void setOrientation(UIDeviceOrientation orientation);

    // Back to the settings (for tests).
    void resetSimulation();
};

} // namespace UIKit
