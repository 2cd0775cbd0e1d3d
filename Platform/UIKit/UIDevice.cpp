/*
 * Describes the device through uname and gives each install a persistent vendor identifier. The
 * first request makes the identifier and stores it in the sandbox library; later requests read
 * that file again, since no copy is held in memory.
 */
#include "Platform/UIKit/UIDevice.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <sys/utsname.h>

#include <mutex>
#include <system_error>

namespace UIKit {
namespace {

// A function-local static is built on first use, which C++ makes thread-safe.
std::mutex& identifierLock() {
    static std::mutex lock;
    return lock;
}

utsname systemIdentification() {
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
    // Held across the check, the read and the write, so two threads in this process cannot each
    // make an identifier on first use.
    std::lock_guard lock(identifierLock());
    auto& fm = Foundation::FileManager::defaultManager();
    const auto folder = Runtime::Sandbox::library() / "Device";
    const auto file = folder / "identifierForVendor";
    if (fm.fileExists(file.string())) {
        auto bytes = fm.contents(file.string());
        auto identifier = bytes ? Foundation::UUID::uuidString(bytes->toString()) : std::nullopt;
        // A file that exists but does not parse is left in place, not replaced by a new
        // identifier.
        if (!identifier)
            Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "UIDevice",
                                "The vendor identifier in " + file.string() + " is not readable; none is given");
        return identifier;
    }
    Foundation::UUID identifier;
    const std::string text = identifier.uuidString();
    // A folder error is carried into `written`, so one check below handles both failures.
    auto made = fm.createDirectory(folder.string(), true);
    auto written = made ? Foundation::FileManager::writeAtomically(
                              file.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600)
                        : tl::expected<void, Foundation::Error>(tl::unexpected(made.error()));
    if (!written) {
        Runtime::Log::write(Runtime::Log::Level::error, "UIKit", "UIDevice",
                            "The vendor identifier could not be kept: " + written.error().localizedDescription());
        // An identifier that was not stored is withheld, as the next call would make a different
        // one.
        return std::nullopt;
    }
    return identifier;
}

std::string UIDevice::systemName() const { return systemIdentification().sysname; }
std::string UIDevice::systemVersion() const { return systemIdentification().release; }
std::string UIDevice::model() const { return systemIdentification().machine; }

} // namespace UIKit
