/*
 * Hands out one random identifier per install, made on the first authorized request and read back
 * from its file afterwards. The authorization is asked on every call, before any file access, so a
 * refusal leaves a stored identifier in place for later.
 */
#include "Platform/AdSupport/ASIdentifierManager.hpp"

#include "Platform/AdSupport/ATTrackingManager.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <mutex>

namespace AdSupport {

ASIdentifierManager& ASIdentifierManager::shared() {
    static ASIdentifierManager manager;
    return manager;
}

Foundation::UUID ASIdentifierManager::advertisingIdentifier() const {
    const Foundation::UUID zero(Foundation::UUID::Bytes{});
    if (ATTrackingManager::trackingAuthorizationStatus() != ATTrackingManager::AuthorizationStatus::authorized) return zero;

    // Held across the check, the read and the write, so that two threads asking for the first time
    // cannot each make an identifier.
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto& fm = Foundation::FileManager::defaultManager();
    const auto folder = Runtime::Sandbox::library() / "Device";
    const auto file = folder / "advertisingIdentifier";
    if (fm.fileExists(file.string())) {
        auto bytes = fm.contents(file.string());
        // A file that does not parse gives zero and is left as it is, not replaced.
        if (auto identifier = bytes ? Foundation::UUID::uuidString(bytes->toString()) : std::nullopt) return *identifier;
        Runtime::Log::write(Runtime::Log::Level::error, "AdSupport", "ASIdentifierManager",
                            "The advertising identifier in " + file.string() + " is not readable");
        return zero;
    }
    Foundation::UUID identifier;
    const std::string text = identifier.uuidString();
    auto made = fm.createDirectory(folder.string(), true);
    // An identifier that could not be stored is not given out, since the next call would make a
    // different one.
    if (!made || !Foundation::FileManager::writeAtomically(
                     file.string(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600,
                     Foundation::FileManager::Flush::inBackground)) {
        Runtime::Log::write(Runtime::Log::Level::error, "AdSupport", "ASIdentifierManager",
                            "The advertising identifier could not be kept");
        return zero;
    }
    return identifier;
}

} // namespace AdSupport
