#pragma once

#include "Platform/Foundation/UUID.hpp"

#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// The device the app runs on.
class UIDevice {
public:
    static UIDevice& current();

    // An identifier of this install for the app's vendor: made on first use and
    // kept in the sandbox (Library/Device/identifierForVendor), so it stays the
    // same until the sandbox is removed. None when it can neither be read nor
    // kept.
    std::optional<Foundation::UUID> identifierForVendor() const;

    std::string systemName() const;     // the kernel's name, e.g. "Linux"
    std::string systemVersion() const;  // the kernel's release
    std::string model() const;          // the machine's hardware name
};

} // namespace UIKit
