/*
 * Runs the life of the remote content: fetching the metadata, downloading and checking the content
 * file, reading it into a typed container and publishing that in the state. Bootstrap retries
 * LoadData, which publishes usable stored content first and updates it in the background, or else
 * downloads before publishing. Each step is a dispatchable of its own, and most side effects block
 * on the steps they need, so the order of the waits is the order of the work. Content file, stored
 * metadata and state are tied together: metadata is written only after its file has passed the
 * check, and a failed attempt is recorded in the set-up status.
 */
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"

#include "Mivell/Sources/Components/RemoteContents/RemoteContentsRequest.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace Mivell::RemoteContents {

namespace {

using Status = Models::AppSetup::Status;
constexpr auto category = Logger::MivellCategory::remoteContent;

Foundation::Error loadingError(LoadingError error) { return Models::RemoteContents::toError(error); }

StateSnapshot<AnyStateWithMivell> currentState(const MivellSideEffectContext& context) {
    return context.getAnyStateWithMivell()();
}

// Writes failed(remoteContent(error)) and gives back `error`, or the write's own error.
tl::expected<void, Foundation::Error> markFailed(const MivellSideEffectContext& context, const Foundation::Error& error) {
    // Waits for the status to be stored before answering, so a caller that sees the failure also
    // finds it in the state. The result is never a success, which lets callers return it directly.
    auto marked = context
                      .dispatch(AppSetup::SetRemoteContentStatus(
                          Status::failed(Models::AppSetup::Error::remoteContent(error))))
                      .wait();
    if (!marked) return marked;
    return tl::unexpected(error);
}

// Missing metadata counts as unsupported and the minimum itself is allowed: with a minimum of 40,
// deployment 40 passes and 39 does not.
bool isSupported(const std::optional<Metadata>& metadata, std::int64_t minimum) {
    return metadata && metadata->deploymentId >= minimum;
}

// Gives nothing both when there is no metadata and when the metadata names no language.
std::optional<std::string> languageOf(const std::optional<Metadata>& metadata) {
    return metadata ? metadata->language : std::nullopt;
}

// The deployment refused because its content could not be read, recorded
// beside the content so that it is not fetched again at every launch.
std::string refusedDeploymentPath(const RemoteContentsManager& manager) {
    return manager.contentFolderPath() + "/refused_deployment";
}

std::optional<std::int64_t> refusedDeployment(const RemoteContentsEnvironment& environment) {
    auto bytes = environment.fileManager->contents(refusedDeploymentPath(*environment.remoteContentsManager));
    if (!bytes) return std::nullopt;
    const std::string text = bytes->toString();
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The number must fill the whole file: "412" gives 412, while an empty file or "412x" counts
    // as no record, and the deployment may then be fetched again.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

// The stored content file when it can be used: a readable file within the
// bound. A larger one is set aside (removed) with a debug event, so that it is
// downloaded again; true when that happened to it.
enum class StoredFile { absent, usable, setAside };
StoredFile checkStoredFile(const RemoteContentsEnvironment& environment) {
    const std::string path = environment.remoteContentsManager->contentFilePath();
    const auto size = environment.fileManager->readableFileSize(path);
    if (!size) return StoredFile::absent;
    // A file of exactly the maximum size is still usable.
    if (*size <= environment.maximumContentFileSize) return StoredFile::usable;
    // A failed removal is only logged. The answer stays `setAside`, so callers do not read the
    // file in either case.
    const auto removed = environment.fileManager->removeItem(path);
    Logger::log("The content file holds " + std::to_string(*size) + " bytes, more than the " +
                    std::to_string(environment.maximumContentFileSize) + " allowed: it is set aside" +
                    (removed ? "" : " (it could not be removed: " + removed.error().localizedDescription() + ")"),
                category);
    environment.monitoring.track(Quivet::DebugEvent(
        Quivet::DebugEvent::Severity::error, {"remote_contents", "content_file", "too_large"},
        "The stored content file is larger than allowed: it was set aside and is downloaded again", std::nullopt,
        {{"size", Mornel::JSONValue(static_cast<long long>(*size))},
         {"maximum_size", Mornel::JSONValue(static_cast<long long>(environment.maximumContentFileSize))}}));
    return StoredFile::setAside;
}

// A parsed document is a tree of a node per value: freeing it costs about a
// sixth of its read, which nothing needs to wait for once the resources are
// read out of it. It is freed on a work thread instead.
void releaseInBackground(ContentDocument document) {
    // The document can only be moved, so a shared pointer holds it and keeps the lambda copyable.
    auto held = std::make_shared<ContentDocument>(std::move(document));
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::utility).async([held]() mutable { held.reset(); });
}

using Loaded = Promises::Promise<std::optional<RawResourcesContainer>>::Result;

// Loads the content of `metadata` (or takes `made`, the container its
// downloaded bytes were just made into, or `loaded`, what a load of it begun
// earlier gave) and publishes it; with `prefetch`, the high-priority media are
// fetched too and the outcome stored.
tl::expected<void, Foundation::Error> publish(const MivellSideEffectContext& context, const Metadata& metadata,
                                              const ContainerType& trcType, bool prefetch, std::any made = {},
                                              std::optional<Loaded> loaded = std::nullopt) {
    tl::expected<std::any, Foundation::Error> typed = std::move(made);
    // An empty `made` means that nothing was built beforehand. Then an earlier load is used if
    // there is one, and otherwise the file is read now.
    if (!typed->has_value()) {
        auto raw = loaded ? std::move(*loaded)
                          : context.dispatch(LoadResourcesContainer(metadata, remoteContentReading())).wait();
        if (!raw) return tl::unexpected(raw.error());
        // No content file at all: nothing is published, and this counts as success.
        if (!*raw) return {};
        typed = trcType.create(**raw);
        if (!typed) return tl::unexpected(typed.error());
    }
    // The container goes to the state as it is when nothing else needs it.
    std::any published = prefetch ? std::any(*typed) : std::move(*typed);
    // The container is in the state before the media are requested, so a slow fetch delays the end
    // of the set-up but not the content.
    if (auto done = context.dispatch(trcType.publish(std::move(published))).wait(); !done)
        return tl::unexpected(done.error());
    if (!prefetch) return {};
    // The media are waited for, but only so long: a host that fails or is
    // slow never holds the set-up. A fetch that ends after the wait stores
    // its outcome itself; until then the slice has none.
    const auto environment = remoteContentsEnvironment(context);
    auto fetch = context.dispatch(DownloadHighPriorityURLs(std::move(*typed))).promise();
    Promises::Promise<bool> fetchedInTime;
    // The result itself is ignored here: a fetch that failed has also ended, and its error is
    // picked up below.
    fetch.forwardResult([fetchedInTime](Promises::Promise<MultipleCacheResult>::Result) { fetchedInTime.fulfill(true); });
    // A fetch that has already ended, for instance because there were no addresses to fetch, needs
    // no timer.
    if (fetch.isPending())
        environment->highPriorityDeadline(environment->highPriorityWaitLimit,
                                          [fetchedInTime] { fetchedInTime.fulfill(false); });
    // Whichever comes first decides: the end of the fetch gives true and the deadline gives false.
    if (auto inTime = fetchedInTime.wait(); !inTime || !*inTime) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g s", environment->highPriorityWaitLimit);
        Logger::log(std::string("The high-priority media did not arrive within ") + limit +
                        ": the content is published without waiting for them",
                    category);
        fetch.forwardResult([context](Promises::Promise<MultipleCacheResult>::Result late) {
            // This can run long after publish() has returned, when the store may be gone.
            if (!context.storeExists()) return;
            if (!late) {
                Logger::log("The high-priority media failed after the content was published: " +
                                late.error().localizedDescription(),
                            category);
                return;
            }
            context.dispatch(UpdateHighPriorityURLResult(std::move(*late)));
        });
        // Running out of time is no failure, because the content is already published.
        return {};
    }
    // The fetch has ended by now, so this wait only collects its result. An error of the cache
    // travels inside MultipleCacheResult; the failure branch is for the side effect itself.
    auto result = std::move(fetch).wait();
    if (!result) return tl::unexpected(result.error());
    context.dispatch(UpdateHighPriorityURLResult(std::move(*result)));
    return {};
}

template <class Change>
void changeRemoteContents(InternalMivellState& state, Change&& change) {
    // The change is made on a clone that then replaces the stored value as a whole, so the value
    // in the state is not edited in place. The other parts of the remote contents are carried over
    // by the clone.
    auto copy = state.anyRemoteContents().clone();
    change(*copy);
    state.setAnyRemoteContents(std::move(*copy));
}

} // namespace

// ---- State updaters ----

void UpdateMetadata::updateState(InternalMivellState& state) const {
    changeRemoteContents(state, [this](AnyRemoteContents& contents) { contents.setAnyMetadata(metadata); });
}

void CleanMetadata::updateState(InternalMivellState& state) const {
    changeRemoteContents(state, [](AnyRemoteContents& contents) { contents.setAnyMetadata(std::nullopt); });
}

void UpdateHighPriorityURLResult::updateState(InternalMivellState& state) const {
    changeRemoteContents(state, [this](AnyRemoteContents& contents) { contents.setAnyHighPriorityURLResult(result); });
}

void UpdateRecipeProviders::updateState(InternalMivellState& state) const {
    // One cache manager serves as both providers, and the state shares its ownership through the
    // two pointers.
    state.recipeProvider()._imageRecipeProvider = std::shared_ptr<ImageRecipeProvider>(cacheManager);
    state.recipeProvider()._localPathRecipeProvider = std::shared_ptr<LocalPathRecipeProvider>(cacheManager);
}

// ---- Side effects ----

tl::expected<void, Foundation::Error> InitializeRecipes::sideEffect(const MivellSideEffectContext& context) const {
    return context.dispatch(UpdateRecipeProviders(remoteContentsEnvironment(context)->cacheManager)).wait();
}

tl::expected<void, Foundation::Error> CreatePathIfNeeded::sideEffect(const MivellSideEffectContext& context) const {
    const auto& files = *remoteContentsEnvironment(context)->fileManager;
    // A folder that exists is left as it is; the backup exclusion is set only together with its
    // creation.
    if (files.directoryExists(path)) return {};
    // The exclusion is tried only after the folder was made, and a failure of either step gives
    // the same error.
    if (!files.createDirectory(path, true) || !files.excludeFromBackup(path))
        return tl::unexpected(loadingError(LoadingError::cannotCreateContentDirectory));
    return {};
}

tl::expected<void, Foundation::Error> CleanData::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    const std::string path = environment->remoteContentsManager->contentFilePath();
    // A missing file is a success, so the cleaning can be repeated at will.
    if (!environment->fileManager->fileExists(path)) return {};
    return environment->fileManager->removeItem(path);
}

tl::expected<bool, Foundation::Error> CleanOldSQLDataIfNeeded::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    const std::string path = environment->remoteContentsManager->legacyStorePath();
    // The answer tells whether an old store was removed, which DeleteDataIfNeeded treats as a
    // deletion of the content.
    if (!environment->fileManager->fileExists(path)) return false;
    if (auto removed = environment->fileManager->removeItem(path); !removed) return tl::unexpected(removed.error());
    return true;
}

tl::expected<std::optional<Metadata>, Foundation::Error>
DownloadMetadata::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    const Request request = RequestFactory::make(context).metadataRequest();
    // Captures by value, because a retry may call it after other work has run. The request is
    // built once and serves every try.
    auto oneTry = [environment, request] {
        return environment->netrove->request(request, Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::default_));
    };
    // With usable old metadata one try is enough. A failure then gives an empty value, not an
    // error, and LoadData goes on with what is stored.
    if (isSupported(oldMetadata, environment->configuration.minDeployVersionSupported)) {
        auto metadata = oneTry().wait();
        if (!metadata) return std::optional<Metadata>();
        return std::optional<Metadata>(std::move(*metadata));
    }
    // Nothing usable to show meanwhile: insist, and let the set-up screen show
    // why each try failed.
    Promises::Promise<Metadata> promise;
    TryBackoffAndRetry<Metadata> retry(
        promise, retryDelayManager(*environment), oneTry, std::make_shared<std::atomic<std::uint64_t>>(0), {},
        std::nullopt, [context](std::uint64_t, const Foundation::Error& error) {
            // Not waited for: the status is for display, and the next try does not depend on it.
            context.dispatch(AppSetup::SetRemoteContentStatus(Status::failed(Models::AppSetup::Error::remoteContent(error))));
        });
    auto metadata = context.dispatch(std::move(retry)).wait();
    if (!metadata) return tl::unexpected(metadata.error());
    return std::optional<Metadata>(std::move(*metadata));
}

// Answers whether the stored content no longer counts. For example, with a minimum of 40, old
// deployment 50 in "en" and new metadata in "it", the content is supported but its language
// changed, so it is deleted and the answer is true. A removed legacy store gives true at once,
// without looking at the metadata.
tl::expected<bool, Foundation::Error> DeleteDataIfNeeded::sideEffect(const MivellSideEffectContext& context) const {
    auto legacy = context.dispatch(CleanOldSQLDataIfNeeded()).wait();
    if (!legacy) return tl::unexpected(legacy.error());
    if (*legacy) return true;
    // Without new metadata there is nothing to replace the content with, so it is kept.
    if (!newMetadata) return false;
    auto environment = remoteContentsEnvironment(context);
    const bool supported = isSupported(oldMetadata, environment->configuration.minDeployVersionSupported);
    const bool languageChanged = languageOf(oldMetadata) != newMetadata->language;
    if (supported && !languageChanged) return false;
    Logger::log(std::string("Deleting content. Possible reasons (isSupported: ") + (supported ? "true" : "false") +
                    ", languageChanged: " + (languageChanged ? "true" : "false") + ")",
                category);
    if (auto cleaned = context.dispatch(CleanData()).wait(); !cleaned) return tl::unexpected(cleaned.error());
    return true;
}

tl::expected<void, Foundation::Error> DownloadData::sideEffect(const MivellSideEffectContext& context) const {
    auto scheme = contentURL.scheme().value_or("");
    // URL schemes do not depend on case, so "HTTPS" has to pass the comparison as well. An address
    // without a scheme is refused like any other that is not https.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https") return tl::unexpected(loadingError(LoadingError::contentURLIsNotHTTPS));
    auto environment = remoteContentsEnvironment(context);
    // The delegate receives the destination path, the check and the size bound, so the decision to
    // accept the file is made during the download, before the promise settles.
    auto delegate = std::make_shared<DownloadTaskDelegate>(environment->remoteContentsManager->contentFilePath(),
                                                           environment->fileManager, check,
                                                           environment->maximumContentFileSize);
    Promises::Promise<void> promise;
    environment->downloader->download(contentURL, delegate, [promise] { promise.fulfill(); },
                                      [promise](Foundation::Error error) { promise.reject(std::move(error)); });
    // Blocks until the downloader calls one of the two callbacks, which settle this promise
    // through their own handles.
    return promise.wait();
}

ReadContent remoteContentReading() {
    // Adapts the reader to the ReadContent signature by turning its specific error into the
    // general one.
    return [](const ContentDocument& content, const std::vector<RegisteredResource>& registered,
              double referenceTimestamp) -> tl::expected<RawResourcesContainer, Foundation::Error> {
        auto raw = RemoteContentReading::readResources(content, registered, referenceTimestamp);
        if (!raw) return tl::unexpected(raw.error().toError());
        return std::move(*raw);
    };
}

tl::expected<std::optional<RawResourcesContainer>, Foundation::Error>
LoadResourcesContainer::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    const std::string path = environment->remoteContentsManager->contentFilePath();
    // No file is an empty result, not an error; publish() then has nothing to do.
    if (!environment->fileManager->fileExists(path)) return std::optional<RawResourcesContainer>();
    switch (checkStoredFile(*environment)) {
    // Something exists at the path, but it is not a regular file that can be opened.
    case StoredFile::absent: return tl::unexpected(loadingError(LoadingError::failedToReadContent));
    case StoredFile::setAside: return tl::unexpected(contentFileTooLargeError(environment->maximumContentFileSize));
    case StoredFile::usable: break;
    }
    auto bytes = environment->fileManager->contents(path);
    if (!bytes) return tl::unexpected(loadingError(LoadingError::failedToReadContent));
    // The view borrows the bytes, so they must stay in scope until the parse is over.
    auto document = ContentDocument::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->count()));
    if (!document) return tl::unexpected(loadingError(document.error()));
    auto raw = readContent(*document, environment->configuration.registeredResources, metadata.timestamp);
    // Handed over before the outcome is checked, so the tree is released in the background after a
    // failed reading too.
    releaseInBackground(std::move(*document));
    if (!raw) return tl::unexpected(raw.error());
    return std::optional<RawResourcesContainer>(std::move(*raw));
}

tl::expected<void, Foundation::Error> LoadDataAndUpdateState::sideEffect(const MivellSideEffectContext& context) const {
    // No media are fetched on this path. An empty `made` makes publish() read the content file.
    return publish(context, metadata, trcType, false, made);
}

tl::expected<void, Foundation::Error> DownloadDataIfNeeded::sideEffect(const MivellSideEffectContext& context) const {
    if (!newMetadata) return tl::unexpected(loadingError(LoadingError::noMetadataAvailable));
    auto environment = remoteContentsEnvironment(context);
    const auto& manager = *environment->remoteContentsManager;
    const bool filePresent = environment->fileManager->fileExists(manager.contentFilePath());
    // Deployment 12 is not fetched again while 12 or a later one is stored. A caller that passes
    // no old metadata skips this test and the next one, and so forces a download.
    if (oldMetadata && filePresent && oldMetadata->deploymentId >= newMetadata->deploymentId) return {};
    // A deployment already refused is not fetched again while the last good
    // content is there.
    if (oldMetadata && filePresent && refusedDeployment(*environment) == newMetadata->deploymentId) return {};
    if (newMetadata->deploymentId < environment->configuration.minDeployVersionSupported)
        return tl::unexpected(loadingError(LoadingError::downloadedContentIsNotCompatible));
    if (auto created = context.dispatch(CreatePathIfNeeded(manager.contentFolderPath())).wait(); !created)
        return created;

    // The new file replaces the old one only if it reads into the container;
    // the container it makes is kept, so that it is not made again.
    auto refusal = std::make_shared<std::optional<Foundation::Error>>();
    auto made = std::make_shared<std::any>();
    ContentCheck check =
        [refusal, made, trcType = trcType, registered = environment->configuration.registeredResources,
         timestamp = newMetadata->timestamp](const ContentDocument& document) -> tl::expected<void, Foundation::Error> {
        // Starts as a success; only one of the two failing branches changes it.
        tl::expected<void, Foundation::Error> outcome;
        if (auto raw = RemoteContentReading::readResources(document, registered, timestamp); !raw) {
            outcome = tl::unexpected(raw.error().toError());
        } else if (auto typed = trcType.create(*raw); !typed) {
            outcome = tl::unexpected(typed.error());
        } else {
            *made = std::move(*typed);
        }
        // Filled only when the content itself was refused, which tells that case apart from a
        // failed transfer.
        if (!outcome) *refusal = outcome.error();
        return outcome;
    };
    if (auto fetched = context.dispatch(DownloadData(newMetadata->jsonURL, std::move(check))).wait(); !fetched) {
        // A file over the bound cannot be taken either, however often it is fetched.
        const auto* transfer = Foundation::asURLError(fetched.error());
        // Other transfer errors, such as a lost connection, leave no refusal, so the same
        // deployment can be tried again later.
        if (!*refusal && transfer && transfer->code == Foundation::URLError::Code::dataLengthExceedsMaximum)
            *refusal = fetched.error();
        if (*refusal) {
            const Foundation::Error& reason = **refusal;
            // Recorded before it is reported: whoever sees the report sees the refusal kept.
            if (environment->fileManager->directoryExists(manager.contentFolderPath()))
                (void)environment->fileManager->replaceFile(refusedDeploymentPath(manager),
                                                            Foundation::Data::fromString(
                                                                std::to_string(newMetadata->deploymentId)));
            environment->monitoring.track(Quivet::DebugEvent(
                Quivet::DebugEvent::Severity::error, {"remote_contents", "deployment", "refused"},
                reason.localizedDescription(), std::to_string(reason.code()),
                {{"deployment_id", Mornel::JSONValue(newMetadata->deploymentId)}}));
        }
        return fetched;
    }
    // Comes after the download, so the stored metadata does not run ahead of the file it
    // describes.
    if (auto stored = context.dispatch(UpdateMetadata(*newMetadata)).wait(); !stored) return stored;
    // The caller that takes the container publishes it itself.
    if (downloaded) {
        *downloaded = std::move(*made);
        return {};
    }
    const auto state = currentState(context);
    // When the set-up is already ready, the new content stays on disk for a later load and does
    // not replace what is in use.
    if (state->internalMivellState().appSetup().mivellStatuses.remoteContent.isReady()) return {};
    return context.dispatch(LoadDataAndUpdateState(*newMetadata, trcType, std::move(*made))).wait();
}

tl::expected<MultipleCacheResult, Foundation::Error>
DownloadHighPriorityURLs::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    std::vector<std::string> keys;
    // Without a delegate, or when it names no addresses, the result is empty and the cache is not
    // asked.
    if (environment->delegate)
        for (const auto& url : environment->delegate->highPriorityURLs(resources)) keys.push_back(url.absoluteString());
    if (keys.empty()) return MultipleCacheResult{};
    // The pictures' bytes are handed over through a slot of their own: the
    // completion may still hold its handle of the promise when the wait ends,
    // and a value read through a shared handle is copied.
    auto slot = std::make_shared<MultipleCacheResult>();
    Promises::Promise<void> answered;
    environment->cacheManager->dataInBulk(
        keys, [slot, answered](std::map<std::string, Foundation::Data> found, std::optional<Ostrel::CacheError> error,
                               std::map<std::string, Ostrel::Metadata> metadata) {
            *slot = MultipleCacheResult{std::move(found), std::move(error), std::move(metadata)};
            answered.fulfill();
        });
    if (auto waited = answered.wait(); !waited) return tl::unexpected(waited.error());
    return std::move(*slot);
}

tl::expected<void, Foundation::Error>
OnHighPriorityURLResultStateChange::sideEffect(const MivellSideEffectContext& context) const {
    const auto state = currentState(context);
    // The reference leads into the snapshot, which is kept in a local for as long as the loop uses
    // it.
    const auto& result = state->internalMivellState().anyRemoteContents().anyHighPriorityURLResult();
    if (!result) return {};
    for (const auto& linkable : remoteContentsEnvironment(context)->linkable)
        if (auto action = linkable(*result)) context.dispatch(std::move(action));
    return {};
}

tl::expected<void, Foundation::Error> LoadData::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    // The metadata is copied out inside a lambda, so the snapshot is not held during the long work
    // that follows.
    std::optional<Metadata> old = [&] {
        const auto state = currentState(context);
        return state->internalMivellState().anyRemoteContents().anyMetadata();
    }();
    // Stored metadata counts only with a content file that can be read, within
    // the bound (a larger one is set aside and downloaded again).
    const bool fileUsable = old && checkStoredFile(*environment) == StoredFile::usable;

    // Usable stored content is what this attempt publishes unless the deletion
    // check drops it: it is read while the metadata request is in flight, and
    // that read has ended before the check may delete the file.
    std::optional<Promises::Promise<std::optional<RawResourcesContainer>>> loading;
    if (fileUsable && isSupported(old, environment->configuration.minDeployVersionSupported))
        loading = context.dispatch(LoadResourcesContainer(*old, remoteContentReading())).promise();
    auto downloaded = context.dispatch(DownloadMetadata(old)).wait();
    std::optional<Loaded> loaded;
    // Waited for before the metadata result is examined, so that no path leaves this function or
    // reaches the deletion while the file is still being read.
    if (loading) loaded = loading->wait();
    if (!downloaded) return markFailed(context, downloaded.error());
    const std::optional<Metadata> fresh = std::move(*downloaded);
    // Without fresh metadata the attempt can go on only if stored metadata and a usable file are
    // both there.
    if (!fresh && (!old || !fileUsable)) return markFailed(context, loadingError(LoadingError::noMetadataAvailable));

    auto deleted = context.dispatch(DeleteDataIfNeeded(old, fresh)).wait();
    if (!deleted) return markFailed(context, deleted.error());
    // Forgetting the old metadata sends the attempt down the download path below.
    if (*deleted) old.reset();

    // Nothing usable is stored, so the download has to finish before anything can be published. In
    // this branch the old metadata passed on is always empty, which keeps DownloadDataIfNeeded
    // from returning early. If fresh metadata is missing as well, which happens when a legacy
    // store was removed while the request failed, that call fails and the attempt ends here.
    if (!old || !fileUsable) {
        auto made = std::make_shared<std::any>();
        auto done =
            context.dispatch(DownloadDataIfNeeded(fileUsable ? old : std::nullopt, fresh, trcType, made)).wait();
        if (!done) return markFailed(context, done.error());
        if (fresh)
            if (auto published = publish(context, *fresh, trcType, true, std::move(*made)); !published)
                return markFailed(context, published.error());
        return {};
    }
    // Stored content is shown first, using the load begun above.
    if (auto published = publish(context, *old, trcType, true, {}, std::move(loaded)); !published)
        return markFailed(context, published.error());
    // The update runs on after this attempt has succeeded: it is not waited for, and a failure is
    // only logged. No slot is passed, so DownloadDataIfNeeded decides by itself whether the new
    // content is published.
    context.dispatch(DownloadDataIfNeeded(old, fresh, trcType)).promise().catchError([](const Foundation::Error& error) {
        Logger::log("Download failed with " + error.localizedDescription() +
                        " but we are in the best effort. Will try again next time",
                    category);
    });
    return {};
}

tl::expected<void, Foundation::Error> Bootstrap::sideEffect(const MivellSideEffectContext& context) const {
    auto environment = remoteContentsEnvironment(context);
    tl::expected<void, Foundation::Error> outcome;
    // An app that registers no content types has nothing to load and is ready at once.
    if (environment->configuration.registeredResources.empty()) {
        outcome = context.dispatch(AppSetup::SetRemoteContentStatus(Status::ready())).wait();
    } else {
        // Clears metadata and file so that a later attempt starts without stored content. Metadata
        // goes first, so an interruption between the two steps leaves a file without metadata,
        // which LoadData ignores, and not metadata without its file. The results are dropped
        // because the next attempt checks the stored state again.
        auto remediation = [context] {
            (void)context.dispatch(CleanMetadata()).wait();
            (void)context.dispatch(CleanData()).wait();
        };
        Promises::Promise<void> promise;
        TryBackoffAndRetry<void> retry(promise, retryDelayManager(*environment),
                                       [context, trcType = trcType] { return context.dispatch(LoadData(trcType)).promise(); },
                                       std::make_shared<std::atomic<std::uint64_t>>(0), {{3, remediation}});
        outcome = context.dispatch(std::move(retry)).wait();
        // The ready status is written only after an attempt has succeeded, and a failure to write
        // it counts as a failure of the bootstrap.
        if (outcome) outcome = context.dispatch(AppSetup::SetRemoteContentStatus(Status::ready())).wait();
    }
    if (outcome) return {};
    const Foundation::Error error = outcome.error();
    Logger::log("Bootstrap of remote content failed with " + error.localizedDescription(), category);
    // LoadData has marked its own failures already; this one also covers an error from the retry
    // itself or from writing the ready status.
    return markFailed(context, error);
}

} // namespace Mivell::RemoteContents
