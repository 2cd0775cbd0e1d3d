/*
 * Finds the information dictionary that describes the running program and answers lookups in it.
 * Bundle::main builds its bundle on first use from the executable's folder, unless setMain has put
 * one in place. atPath reads the information file and falls back on built-in development values
 * when that fails. The typed lookups go through objectForInfoDictionaryKey, where a bundle without
 * a dictionary acts like one without the key.
 */
#include "Platform/Foundation/Bundle.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"

#include <mutex>
#include <system_error>

namespace Foundation {
namespace fs = std::filesystem;

namespace {

std::mutex& mainLock() {
    static std::mutex lock;
    return lock;
}

// Never destroyed: work still running on pool threads while the process
// exits may ask for the main bundle after static destructors have run.
std::shared_ptr<Bundle>& mainSlot() {
    static auto* bundle = new std::shared_ptr<Bundle>();
    return *bundle;
}

// Uses the link to the running executable, so the result does not depend on the working directory.
// If the link cannot be read the current folder is used, and if that fails too the path is empty;
// neither case throws.
fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

} // namespace

PropertyListDictionary Bundle::developmentInfoDictionary() {
    return {
        {identifierKey, "app.zave.development"},
        {nameKey, "Zave"},
        {displayNameKey, "Zave (development build)"},
        {shortVersionKey, "0.0.0-development"},
        {versionKey, "0"},
        {distributionEnvironmentKey, "debug"},
    };
}

std::shared_ptr<Bundle> Bundle::main() {
    std::lock_guard lock(mainLock());
    auto& slot = mainSlot();
    // Runs under the lock, so that simultaneous first callers share one bundle. Nothing called
    // from atPath may ask for Bundle::main(), as the mutex is not recursive.
    if (!slot) slot = atPath(executableFolder());
    return slot;
}

// Callers that already hold the previous bundle keep it. A null bundle empties the slot, and the
// next main() builds one afresh.
void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(mainLock());
    mainSlot() = std::move(bundle);
}

std::shared_ptr<Bundle> Bundle::atPath(const fs::path& folder) {
    const fs::path file = folder / infoFileName;
    std::error_code ec;
    // A missing file is the normal state of a development build and is not logged; a file that
    // exists but cannot be read or decoded is.
    if (!fs::exists(file, ec)) return withInfoDictionary(folder, developmentInfoDictionary());
    auto bytes = FileManager::defaultManager().contents(file.string());
    std::string problem;
    if (bytes) {
        auto info = PropertyListJSON::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->count()));
        if (info) return withInfoDictionary(folder, std::move(*info));
        problem = info.error().localizedDescription();
    } else {
        problem = bytes.error().localizedDescription();
    }
    Runtime::Log::write(Runtime::Log::Level::error, "Foundation", "Bundle",
                        "The information file " + file.string() + " could not be read (" + problem +
                            "); running as a development build");
    return withInfoDictionary(folder, developmentInfoDictionary());
}

std::shared_ptr<Bundle> Bundle::withInfoDictionary(fs::path folder, std::optional<PropertyListDictionary> info) {
    return std::shared_ptr<Bundle>(new Bundle(std::move(folder), std::move(info)));
}

std::optional<PropertyListValue> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    if (!info_) return std::nullopt;
    auto it = info_->find(key);
    if (it == info_->end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    auto value = objectForInfoDictionaryKey(identifierKey);
    // A value of another type counts as absent.
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::optional<URL> Bundle::appStoreReceiptURL() const {
    auto value = objectForInfoDictionaryKey(storeReceiptPathKey);
    // An empty path counts as absent too, since joined to the folder below it would name the
    // folder itself.
    if (!value || !value->string() || value->string()->empty()) return std::nullopt;
    fs::path receipt(*value->string());
    // In a bundle at /opt/app, "store/receipt" becomes /opt/app/store/receipt, while an absolute
    // path stays as it is. Whether the receipt exists is not checked here.
    if (receipt.is_relative()) receipt = path_ / receipt;
    return URL::fileURLWithPath(receipt.string(), false);
}

} // namespace Foundation
