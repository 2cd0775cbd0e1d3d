#pragma once

#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <map>
#include <string>
#include <string_view>

// Keeps the ambient sounds available offline: downloads them into the media
// cache and keeps the table from each remote address to its local file address.
namespace DownloadLogic {

inline constexpr std::string_view noDiskCacheMessage = "We don't have a disk cache, this is a programmatic error";

// Starts the download of every ambient sound the disk cache does not hold;
// does not wait for the downloads.
struct DownloadAmbientSoundsIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Rebuilds the table from the disk cache once the app setup is ready.
struct RefreshLocalFilesState final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct SetLocalFilesState final : Vornic::StateUpdater<AppState> {
    explicit SetLocalFilesState(std::map<std::string, std::string> paths) : paths(std::move(paths)) {}
    std::map<std::string, std::string> paths;
    void updateState(AppState& state) const override { state.localFileState.paths = paths; }
};

struct MarkFileAsLocallyAvailable final : Vornic::StateUpdater<AppState> {
    MarkFileAsLocallyAvailable(std::string remoteURL, std::string localPath)
        : remoteURL(std::move(remoteURL)), localPath(std::move(localPath)) {}
    std::string remoteURL;
    std::string localPath;
    void updateState(AppState& state) const override { state.localFileState.paths.insert_or_assign(remoteURL, localPath); }
};

} // namespace DownloadLogic
