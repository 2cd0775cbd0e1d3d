#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentReading.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsEnvironment.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsState.hpp"
#include "Mivell/Sources/Components/RemoteContents/SetRemoteContentStatus.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <any>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace Mivell {

// The app's typed content container: comparable, empty when made without
// arguments, and filled from the raw containers of one load (which may fail).
template <class T>
concept TypedResourceContainer = std::equality_comparable<T> && std::default_initializable<T> &&
                                 requires(const RawResourcesContainer& raw) {
                                     { T::remoteContents(raw) } -> std::same_as<tl::expected<T, RemoteContents::Error>>;
                                 };

} // namespace Mivell

// The start-up flow of the remote contents.
//
// The framework's app set-up dispatches `Bootstrap` (made with
// `Bootstrap::of<Container>()`) once per run of its set-up and waits for it.
// It writes the set-up status `remoteContent`: failed(remoteContent(error))
// after each failed attempt (a first launch without network included), ready
// after the first attempt that succeeds. Attempts are retried with waits of
// 0.5 s doubling up to 30 s; coming back to the foreground cuts a wait short.
// The loaded container is published in the framework slice's
// `remoteContents.resources`. Everything it reads comes from the framework
// manager's RemoteContentsEnvironmentProvider.
namespace Mivell::RemoteContents {

using Metadata = Models::RemoteContents::Metadata;
using LoadingError = Models::RemoteContents::LoadingError;

// The app's container type, seen through what the flow needs of it.
struct ContainerType {
    std::string typeName;
    // The container filled from a raw container, held in a std::any.
    std::function<tl::expected<std::any, Foundation::Error>(const RawResourcesContainer&)> create;
    // The state updater that publishes a container made by `create`.
    std::function<Vornic::DispatchablePtr(std::any)> publish;

    template <TypedResourceContainer T>
    static ContainerType of();
};

// ---- State updaters ----

// Replaces the published container; a slice of another container type stops
// the program with "The remote content does not have the right TypedResourceContainer".
//
// The action hands its container over to the state: it is moved, not copied,
// since a container is large and state updates run on the main thread. So one
// action publishes once; applying it again stops the program ("A published
// container was published again").
template <class T>
struct UpdateTypedResourceContainer : MivellStateUpdater {
    explicit UpdateTypedResourceContainer(T resources) : resources_(std::move(resources)) {}
    void updateState(InternalMivellState& state) const override {
        const auto* typed = dynamic_cast<const RemoteContentsState<T>*>(&state.anyRemoteContents());
        if (!typed)
            Logger::fatal("The remote content does not have the right TypedResourceContainer",
                          Logger::MivellCategory::remoteContent);
        // The store applies its updates on one thread, so no other reads this.
        std::optional<T> resources = std::exchange(resources_, std::nullopt);
        if (!resources)
            Logger::fatal("A published container was published again", Logger::MivellCategory::remoteContent);
        state.setAnyRemoteContents(typed->withResources(std::move(*resources)));
    }

private:
    mutable std::optional<T> resources_;
};

struct UpdateMetadata : MivellStateUpdater {
    explicit UpdateMetadata(Metadata metadata) : metadata(std::move(metadata)) {}
    Metadata metadata;
    void updateState(InternalMivellState& state) const override;
};

struct CleanMetadata : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};

struct UpdateHighPriorityURLResult : MivellStateUpdater {
    explicit UpdateHighPriorityURLResult(MultipleCacheResult result) : result(std::move(result)) {}
    MultipleCacheResult result;
    void updateState(InternalMivellState& state) const override;
};

// Installs the cache manager as both recipe providers.
struct UpdateRecipeProviders : MivellStateUpdater {
    explicit UpdateRecipeProviders(std::shared_ptr<CacheManager> cacheManager) : cacheManager(std::move(cacheManager)) {}
    std::shared_ptr<CacheManager> cacheManager;
    void updateState(InternalMivellState& state) const override;
};

// ---- Side effects ----

struct InitializeRecipes : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Makes the content folder (excluded from backups) unless it is there;
// cannotCreateContentDirectory when that fails.
struct CreatePathIfNeeded : MivellSideEffect<void> {
    explicit CreatePathIfNeeded(std::string path) : path(std::move(path)) {}
    std::string path;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Removes "content.json" when it is there.
struct CleanData : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Removes "mercanta.sqlite" when it is there; true when it was.
struct CleanOldSQLDataIfNeeded : MivellSideEffect<bool> {
    tl::expected<bool, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The metadata of the deployment to use. Without a supported stored deployment
// it insists (back-off, no limit on tries), writing the failed status with each
// failure so that the set-up screen can show it; otherwise one try, absent on
// failure.
struct DownloadMetadata : MivellSideEffect<std::optional<Metadata>> {
    explicit DownloadMetadata(std::optional<Metadata> oldMetadata) : oldMetadata(std::move(oldMetadata)) {}
    std::optional<Metadata> oldMetadata;
    tl::expected<std::optional<Metadata>, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// True when the stored content was deleted (legacy store found, deployment no
// longer supported, or language changed).
struct DeleteDataIfNeeded : MivellSideEffect<bool> {
    DeleteDataIfNeeded(std::optional<Metadata> oldMetadata, std::optional<Metadata> newMetadata)
        : oldMetadata(std::move(oldMetadata)), newMetadata(std::move(newMetadata)) {}
    std::optional<Metadata> oldMetadata;
    std::optional<Metadata> newMetadata;
    tl::expected<bool, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Downloads the content file at `contentURL` (https only) into the content
// folder; the old file stays whole unless the new one arrived complete, with
// a success status, as one JSON object that passes `check`.
struct DownloadData : MivellSideEffect<void> {
    explicit DownloadData(Foundation::URL contentURL, ContentCheck check = nullptr)
        : contentURL(std::move(contentURL)), check(std::move(check)) {}
    Foundation::URL contentURL;
    ContentCheck check;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Reads the content file into the raw containers at the metadata's time stamp;
// nothing when there is no file. A file larger than the environment's
// maximumContentFileSize is set aside unread (removed, with a debug event) and
// fails the load as a body over its bound does.
using ReadContent = std::function<tl::expected<RawResourcesContainer, Foundation::Error>(
    const ContentDocument& content, const std::vector<RegisteredResource>& registeredResources, double referenceTimestamp)>;
ReadContent remoteContentReading();

struct LoadResourcesContainer : MivellSideEffect<std::optional<RawResourcesContainer>> {
    LoadResourcesContainer(Metadata metadata, ReadContent readContent)
        : metadata(std::move(metadata)), readContent(std::move(readContent)) {}
    Metadata metadata;
    ReadContent readContent;
    tl::expected<std::optional<RawResourcesContainer>, Foundation::Error> sideEffect(
        const MivellSideEffectContext& context) const override;
};

// Loads the content of `metadata` and publishes it (no prefetch); with `made`,
// the container (of `trcType.create`) the downloaded bytes were just made
// into, the file is not read again.
struct LoadDataAndUpdateState : MivellSideEffect<void> {
    LoadDataAndUpdateState(Metadata metadata, ContainerType trcType, std::any made = {})
        : metadata(std::move(metadata)), trcType(std::move(trcType)), made(std::move(made)) {}
    Metadata metadata;
    ContainerType trcType;
    std::any made; // empty: none
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Downloads the new deployment's content when there is nothing usable on disk
// or it is newer, stores its metadata, and publishes it while the set-up still
// waits. A deployment whose content cannot be read is refused (debug event),
// the last good content kept, and it is not fetched again while that content
// is usable. The downloaded bytes are read and made into the container once;
// when `downloaded` is given, that container is left there for the caller to
// publish, and nothing is published here.
struct DownloadDataIfNeeded : MivellSideEffect<void> {
    DownloadDataIfNeeded(std::optional<Metadata> oldMetadata, std::optional<Metadata> newMetadata,
                         ContainerType trcType, std::shared_ptr<std::any> downloaded = nullptr)
        : oldMetadata(std::move(oldMetadata)), newMetadata(std::move(newMetadata)), trcType(std::move(trcType)),
          downloaded(std::move(downloaded)) {}
    std::optional<Metadata> oldMetadata;
    std::optional<Metadata> newMetadata;
    ContainerType trcType;
    std::shared_ptr<std::any> downloaded;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Warms the media cache with the delegate's high-priority URLs of `resources`.
struct DownloadHighPriorityURLs : MivellSideEffect<MultipleCacheResult> {
    explicit DownloadHighPriorityURLs(std::any resources) : resources(std::move(resources)) {}
    std::any resources;
    tl::expected<MultipleCacheResult, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Dispatches, in order, the configured linkable actions made from the stored
// prefetch outcome.
struct OnHighPriorityURLResultStateChange : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// One attempt of the start-up flow.
struct LoadData : MivellSideEffect<void> {
    explicit LoadData(ContainerType trcType) : trcType(std::move(trcType)) {}
    ContainerType trcType;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The start-up flow: attempts of LoadData until one succeeds; after the third
// failed attempt the stored metadata and content file are cleared.
struct Bootstrap : MivellSideEffect<void> {
    explicit Bootstrap(ContainerType trcType) : trcType(std::move(trcType)) {}
    template <TypedResourceContainer T>
    static Bootstrap of() { return Bootstrap(ContainerType::of<T>()); }
    ContainerType trcType;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

template <TypedResourceContainer T>
ContainerType ContainerType::of() {
    return {Foundation::typeName<T>(),
            [](const RawResourcesContainer& raw) -> tl::expected<std::any, Foundation::Error> {
                auto made = T::remoteContents(raw);
                if (!made) return tl::unexpected(made.error().toError());
                return std::any(std::move(*made));
            },
            [](std::any resources) -> Vornic::DispatchablePtr {
                return std::make_shared<const UpdateTypedResourceContainer<T>>(std::any_cast<T>(std::move(resources)));
            }};
}

} // namespace Mivell::RemoteContents
