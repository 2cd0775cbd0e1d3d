/*
 * Finds which ambient sounds the disk layer of the shared cache lacks, requests them, and
 * maintains the table from remote address to local file. The table is filled in two ways: a
 * download callback adds a single entry, while RefreshLocalFilesState replaces the whole table
 * with what the disk holds. Both start from the same sorted address list and need a disk cache,
 * whose absence is a fatal error.
 */
#include "App/Logic/Downloads/DownloadLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "Ostrel/Sources/Core/Cache.hpp"
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <algorithm>

namespace DownloadLogic {

namespace {

// Returns the first disk layer and hands the cache that contains it back through `shared`, because
// the download needs both.
std::shared_ptr<Ostrel::DiskCache> diskCache(const Vornic::AnySideEffectContext& context,
                                             std::shared_ptr<Ostrel::Cache>& shared) {
    const auto& provide = logicDependencies(context).cache;
    shared = provide ? provide() : nullptr;
    // A missing provider, a null cache and a cache without a disk layer all give an empty list
    // here, so one check covers the three cases.
    auto disks = shared ? shared->underlyingCaches<Ostrel::DiskCache>() : std::vector<std::shared_ptr<Ostrel::DiskCache>>{};
    if (disks.empty())
        Runtime::fatalErrorWithLocation(noDiskCacheMessage, "App/Logic/DownloadLogic");
    return disks.front();
}

// The ambient sounds' remote addresses, in the order of their identifiers.
std::vector<std::string> soundAddresses(const AppState& state) {
    std::vector<std::pair<Models::ContentID, std::string>> sounds;
    for (const auto& [id, sound] : state.mivell.remoteContents().resources.ambientSounds)
        sounds.emplace_back(id, sound.appDefined.sound.absoluteString());
    // Pairs compare by identifier first, which makes the result independent of the order in which
    // the container iterates.
    std::sort(sounds.begin(), sounds.end());
    std::vector<std::string> addresses;
    for (auto& sound : sounds) addresses.push_back(std::move(sound.second));
    return addresses;
}

} // namespace

tl::expected<void, Foundation::Error> DownloadAmbientSoundsIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    std::shared_ptr<Ostrel::Cache> cache;
    auto disk = diskCache(context, cache);
    std::vector<std::string> missing;
    for (auto& address : soundAddresses(*state))
        if (!disk->hasLocalContent(address)) missing.push_back(std::move(address));
    // The callback may run after this method has returned, so it captures a copy of the context; a
    // captured reference would dangle.
    Vornic::AnySideEffectContext store = context;
    cache->getBulk<Foundation::Data>(
        missing, 1,
        [store](std::map<std::string, Foundation::Data>, std::optional<Ostrel::CacheError>,
                std::map<std::string, Ostrel::Metadata> metadata) {
            // Guards the begin() below, which must not be dereferenced on an empty map.
            if (metadata.empty()) return;
            const auto& [key, values] = *metadata.begin();
            auto path = values.find("filepath");
            if (path == values.end()) return;
            store.dispatch(MarkFileAsLocallyAvailable(key, path->second));
        },
        nullptr);
    return {};
}

tl::expected<void, Foundation::Error> RefreshLocalFilesState::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    // Before setup is ready the existing table is left as it is, and this still counts as success.
    if (!state->mivell.appSetup().overallStatus().isReady()) return {};
    std::shared_ptr<Ostrel::Cache> cache;
    auto disk = diskCache(context, cache);
    std::map<std::string, std::string> paths;
    // Sounds without a local file get no entry. As the finished map replaces the old one, entries
    // for files no longer on disk disappear.
    for (const auto& address : soundAddresses(*state))
        if (auto local = disk->localPath(address))
            paths.emplace(address, Foundation::URL::fileURLWithPath(*local).absoluteString());
    return LogicSupport::waitFor(context.dispatch(SetLocalFilesState(std::move(paths))));
}

} // namespace DownloadLogic
