/*
 * Describes the device from three sources: uname for the kernel and hardware names, a sandbox file
 * for the vendor identifier, and the settings for version and idiom. Values set at run time live
 * in one process-wide Simulation and win over the settings until resetSimulation drops them. One
 * mutex guards both the identifier file and the Simulation, so code that holds it must not call a
 * method that locks it again.
 */
#include "Platform/UIKit/Views/UIDevice.hpp"

#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <system_error>

namespace UIKit {
namespace {

std::mutex& identifierLock() {
    static std::mutex lock;
    return lock;
}

utsname systemIdentification() {
    // Zeroed first, so the names read as empty strings should uname fail.
    utsname u{};
    uname(&u);
    return u;
}

} // namespace

UIDevice& UIDevice::current() {
    static UIDevice device;
    return device;
}

std::optional<Foundation::UUID> UIDevice::identifierForVendor() const {
    // Held from the existence check to the write, so two threads on first use cannot each make an
    // identifier and return different ones.
    std::lock_guard lock(identifierLock());
    auto& fm = Foundation::FileManager::defaultManager();
    const auto folder = Runtime::Sandbox::library() / "Device";
    const auto file = folder / "identifierForVendor";
    if (fm.fileExists(file.string())) {
        // A file that exists but cannot be parsed gives none and is left as it is; making a new
        // identifier here would silently change the identity of the install.
        auto bytes = fm.contents(file.string());
        auto identifier = bytes ? Foundation::UUID::uuidString(bytes->toString()) : std::nullopt;
        if (!identifier)
            Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "UIDevice",
                                "The vendor identifier in " + file.string() + " is not readable; none is given");
        return identifier;
    }
    Foundation::UUID identifier;
    const std::string text = identifier.uuidString();
    auto made = fm.createDirectory(folder.string(), true);
    auto written = made ? Foundation::FileManager::writeAtomically(
                              file.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600,
                              Foundation::FileManager::Flush::inBackground)
                        : tl::expected<void, Foundation::Error>(tl::unexpected(made.error()));
    if (!written) {
        Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "UIDevice",
                            "The vendor identifier could not be kept: " + written.error().localizedDescription());
        // An identifier that was not stored is withheld, since the next call would make a
        // different one.
        return std::nullopt;
    }
    return identifier;
}

std::string UIDevice::systemName() const { return systemIdentification().sysname; }
std::string UIDevice::model() const { return systemIdentification().machine; }

namespace {
struct Simulation {
    std::optional<std::string> version;
    std::optional<UIUserInterfaceIdiom> idiom;
    UIDeviceOrientation orientation = UIDeviceOrientation::portrait;
};

// Does no locking itself: callers hold identifierLock() for as long as they use the reference.
Simulation& simulation() {
    static Simulation state;
    return state;
}

// Reads up to the first character that is neither a digit nor a dot: "17.4b2" gives 17, 4, and
// text that starts with a letter gives an empty list.
std::vector<long> versionNumbers(std::string_view text) {
    std::vector<long> numbers;
    long current = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            current = current * 10 + (c - '0');
            any = true;
        } else if (c == '.') {
            numbers.push_back(current);
            current = 0;
            any = false;
        } else {
            break;
        }
    }
    // A trailing dot counts as a zero part, so "13." gives 13, 0.
    if (any || !numbers.empty()) numbers.push_back(current);
    return numbers;
}
} // namespace

std::string UIDevice::systemVersion() const {
    std::lock_guard lock(identifierLock());
    if (simulation().version) return *simulation().version;
    if (auto value = Runtime::Settings::environment().osVersion) return *value;
    return "17.0";
}

void UIDevice::setSystemVersion(std::string version) {
    std::lock_guard lock(identifierLock());
    simulation().version = std::move(version);
}

int UIDevice::compareVersions(std::string_view a, std::string_view b) {
    auto x = versionNumbers(a), y = versionNumbers(b);
    std::size_t n = std::max(x.size(), y.size());
    // Zeros stand in for missing parts: "13" against "13.0.9" becomes 13, 0, 0 against 13, 0, 9
    // and gives -1.
    x.resize(n, 0);
    y.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

bool UIDevice::systemVersionAtLeast(std::string_view version) const {
    return compareVersions(systemVersion(), version) >= 0;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    std::lock_guard lock(identifierLock());
    if (simulation().idiom) return *simulation().idiom;
    return Runtime::Settings::environment().deviceIdiom == Runtime::Settings::DeviceIdiom::pad
               ? UIUserInterfaceIdiom::pad
               : UIUserInterfaceIdiom::phone;
}

void UIDevice::setUserInterfaceIdiom(UIUserInterfaceIdiom idiom) {
    std::lock_guard lock(identifierLock());
    simulation().idiom = idiom;
}

UIDeviceOrientation UIDevice::orientation() const {
    std::lock_guard lock(identifierLock());
    return simulation().orientation;
}

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    {
        std::lock_guard lock(identifierLock());
        if (simulation().orientation == orientation) return;
        simulation().orientation = orientation;
    }
    // Posted after the lock is released: the mutex is not recursive, so an observer reading
    // orientation() on this thread would otherwise deadlock.
    Foundation::NotificationCenter::defaultCenter().post(orientationDidChangeNotification);
}

void UIDevice::setValue(int value, std::string_view key) {
    // The range 0 to 6 is that of UIDeviceOrientation, so the cast yields a named value.
    if (key != "orientation" || value < 0 || value > 6) return;
    setOrientation(static_cast<UIDeviceOrientation>(value));
}

// The orientation goes back to portrait without a notification.
void UIDevice::resetSimulation() {
    std::lock_guard lock(identifierLock());
    simulation() = Simulation();
}

} // namespace UIKit
