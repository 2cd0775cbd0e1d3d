/*
 * Writes sealed backups of a state to a storage, one at a time, on a background queue. A save goes
 * from an append call to the queue, where its operation encodes the state, joins it with the
 * migrations metadata, seals it and stores it. A newer state takes over a save that still waits,
 * or cancels one that has started. Snapshot copies run outside that queue and are tracked by a
 * group, so a flush waits for both before it synchronizes the storage.
 */
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddleware.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/Log.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace VornicPersistence {
namespace {

void logError(std::string_view message) {
    Runtime::Log::write(Runtime::Log::Level::error, "VornicPersistence", "persistStore", message);
}

// Every live middleware, flushed when the process exits in order.
struct LiveMiddlewares {
    std::mutex mutex;
    std::vector<std::weak_ptr<PersistStoreMiddleware>> all;

    static LiveMiddlewares& instance() {
        static LiveMiddlewares* live = new LiveMiddlewares;  // never destroyed: used while exiting
        return *live;
    }

    void add(const std::shared_ptr<PersistStoreMiddleware>& middleware) {
        std::lock_guard lock(mutex);
        all.erase(std::remove_if(all.begin(), all.end(), [](const auto& weak) { return weak.expired(); }), all.end());
        all.push_back(middleware);
    }

    static void flushAll() {
        // Strong references are collected under the lock and flushed after it is released, so a
        // slow flush does not block add() and each middleware stays alive until its flush is done.
        std::vector<std::shared_ptr<PersistStoreMiddleware>> middlewares;
        {
            std::lock_guard lock(instance().mutex);
            for (auto& weak : instance().all)
                if (auto middleware = weak.lock()) middlewares.push_back(std::move(middleware));
        }
        for (auto& middleware : middlewares) middleware->flush();
    }
};

} // namespace

void PersistStoreMiddleware::registerExitFlush() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(LiveMiddlewares::flushAll); });
}

namespace {

} // namespace

// ---- SerializeOperation ------------------------------------------------------

std::string_view SerializeOperation::toString(State state) { return Foundation::operationStateKey(state); }

std::optional<SerializeOperation::State> SerializeOperation::stateFromString(std::string_view text) {
    return Foundation::operationStateFromKey(text);
}

SerializeOperation::SerializeOperation(StateJSONProvider state, MigrationsMetadata metadata, std::string encryptionKey,
                                       std::shared_ptr<PersistStoreMiddlewareStorage> storage)
    : stateJSON_(std::move(state)),
      metadata_(std::move(metadata)),
      encryptionKey_(std::move(encryptionKey)),
      storage_(std::move(storage)) {}

SerializeOperation::State SerializeOperation::state() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

void SerializeOperation::setState(State state) {
    // The lock is held only for the store itself: stateMutex_ is not recursive, so anything that
    // reads state() during the announcement would otherwise deadlock.
    announceStateChange(this->state(), state, [&] {
        std::lock_guard lock(stateMutex_);
        state_ = state;
    });
}

bool SerializeOperation::replaceState(StateJSONProvider state, MigrationsMetadata metadata) {
    std::lock_guard lock(payloadMutex_);
    // Checked under the lock that start() takes to set started_, so the new state is either in
    // place before the save begins or refused, and the caller then queues another save.
    if (started_ || isCancelled()) return false;
    stateJSON_ = std::move(state);
    metadata_ = std::move(metadata);
    return true;
}

void SerializeOperation::start() {
    {
        std::lock_guard lock(payloadMutex_);
        // From here on replaceState() changes nothing, which is why sealAndWrite() can read the
        // payload without the lock.
        started_ = true;
    }
    if (isCancelled()) {
        // A cancelled operation still has to report that it finished, or the queue would keep
        // waiting for it and hold back the next one.
        setState(State::finished);
        return;
    }
    setState(State::executing);
    main();
}

void SerializeOperation::main() {
    if (!isCancelled()) sealAndWrite();
    setState(State::finished);
}

bool SerializeOperation::sealAndWrite() {
    auto stateJSON = stateJSON_();
    if (!stateJSON) {
        logError("[PersistStore] The state could not be encoded; this save is skipped and the previous backup kept: " +
                 stateJSON.error().localizedDescription());
        return false;
    }
    auto envelope = envelopeJSON(metadata_, *stateJSON);
    if (!envelope) {
        logError("[PersistStore] The backup could not be encoded; this save is skipped and the previous backup kept: " +
                 envelope.error().localizedDescription());
        return false;
    }
    auto sealed = sealText(*envelope, encryptionKey_);
    if (!sealed) {
        logError("[PersistStore] The backup could not be sealed; this save is skipped and the previous backup kept: " +
                 sealed.error().localizedDescription());
        return false;
    }
    // The last point where a cancel takes effect, after the slow encoding and sealing. It returns
    // true because nothing failed; wrote_ stays false to show that nothing was stored. A
    // ReplaceStateOperation always goes on to the write, as its isCancelled() is false.
    if (isCancelled()) return true;
    storage_->persistState(std::move(*sealed), storagePersistenceKey);
    wrote_ = true;
    return true;
}

void ReplaceStateOperation::main() {
    if (!sealAndWrite()) logError("[PersistStore] The replacing backup was not written");
    setState(State::finished);
}

// ---- PersistStoreMiddleware --------------------------------------------------

PersistStoreMiddleware::PersistStoreMiddleware(std::shared_ptr<PersistStoreMiddlewareStorage> storage,
                                               std::int64_t currentBuildVersion)
    : storage_(std::move(storage)), currentBuildVersion_(currentBuildVersion) {
    Runtime::precondition(storage_ != nullptr, "The persistence needs a storage");
}

PersistStoreMiddleware::~PersistStoreMiddleware() {
    queue()->waitUntilAllOperationsAreFinished();
    snapshots_.wait();
}

std::shared_ptr<PersistStoreMiddleware> PersistStoreMiddleware::make(std::shared_ptr<PersistStoreMiddlewareStorage> storage,
                                                                     std::int64_t currentBuildVersion) {
    auto middleware = std::make_shared<PersistStoreMiddleware>(std::move(storage), currentBuildVersion);
    // The exit flush reaches only middlewares made here; one built directly with the constructor
    // is not in the list.
    LiveMiddlewares::instance().add(middleware);
    return middleware;
}

std::shared_ptr<Foundation::OperationQueue> PersistStoreMiddleware::queue() {
    std::call_once(queueOnce_, [this] {
        auto queue = std::make_shared<Foundation::OperationQueue>();
        // Running one at a time keeps the writes in queue order, so an older state cannot land on
        // top of a newer one.
        queue->setMaxConcurrentOperationCount(1);
        queue->setQualityOfService(Dispatch::DispatchQoS::utility);
        queue_ = std::move(queue);
    });
    return queue_;
}

void PersistStoreMiddleware::appendPersistOperation(StateJSONProvider state, MigrationsMetadata metadata,
                                                    std::string encryptionKey) {
    auto queue = this->queue();
    std::lock_guard lock(appendMutex_);
    if (paused_) return;
    // The same as cancelling every queued save and adding this one, without
    // piling cancelled operations up behind a slow write.
    if (newest_ && newest_->replaceState(state, metadata)) return;
    // Reached when the newest save has started or was cancelled. If it is still encoding or
    // sealing, it now skips its write and leaves that to the save added below.
    if (newest_) newest_->cancel();
    newest_ = std::make_shared<SerializeOperation>(std::move(state), std::move(metadata), std::move(encryptionKey), storage_);
    queue->addOperation(newest_);
}

void PersistStoreMiddleware::appendReplaceStateOperation(StateJSONProvider state, MigrationsMetadata metadata,
                                                         std::string encryptionKey) {
    appendOperation(std::make_shared<ReplaceStateOperation>(std::move(state), std::move(metadata),
                                                            std::move(encryptionKey), storage_));
}

void PersistStoreMiddleware::appendOperation(std::shared_ptr<Foundation::Operation> operation) {
    auto queue = this->queue();
    std::lock_guard lock(appendMutex_);
    if (paused_) return;
    // This reaches a running save too, which skips its write if it has not got that far. A
    // ReplaceStateOperation ignores the cancel and still writes before the new operation runs.
    queue->cancelAllOperations();
    newest_ = nullptr;
    queue->addOperation(operation);
}

std::optional<RawBackup> PersistStoreMiddleware::retrievePersistedRawBackup(std::string_view decryptionKey) const {
    auto text = storage_->getPersistedState(storagePersistenceKey);
    if (!text) return std::nullopt;
    return RawBackup::open(*text, decryptionKey);
}

void PersistStoreMiddleware::persistAbortedBackup(const RawBackup& backup, std::string_view encryptionKey) {
    // Replaces an earlier aborted copy: the key holds the latest backup that failed to restore.
    auto sealed = backup.sealed(encryptionKey);
    if (!sealed) {
        logError("[PersistStore] The aborted backup could not be sealed: " + sealed.error().localizedDescription());
        return;
    }
    storage_->persistState(std::move(*sealed), storagePersistenceAbortedKey);
}

void PersistStoreMiddleware::createSnapshotIfNeeded() {
    if (auto text = storage_->getPersistedState(storagePersistenceMetadataKey)) {
        auto metadata = Foundation::JSONDecoder().decode<StorageMetadata>(*text);
        // With 41 recorded, builds 40 and 41 stop here and build 42 goes on. Metadata that cannot
        // be decoded counts as none, so the stored backup is copied.
        if (metadata && currentBuildVersion_ <= metadata->lastStoredVersion) return;
    }
    auto backup = storage_->getPersistedState(storagePersistenceKey);
    if (!backup) return;
    // Entered before the block is queued, so a flush() called right after this method already
    // waits for the copy.
    snapshots_.enter();
    Dispatch::DispatchQueue::global().async(
        [storage = storage_, version = currentBuildVersion_, backup = std::move(*backup), group = snapshots_]() mutable {
            // The copy is stored before the version is recorded. In the other order, a stop
            // between the two would leave the build marked as done without its snapshot.
            storage->persistState(backup, storage->computeSnapshotKey(version));
            if (auto metadata = Foundation::JSONEncoder().encodeToString(StorageMetadata{version}))
                storage->persistState(*metadata, storagePersistenceMetadataKey);
            // Keep the newest few snapshots.
            auto versions = storage->snapshotVersions();
            std::sort(versions.begin(), versions.end(), std::greater<>());
            // Versions are sorted newest first, so everything from index keptSnapshotCount on is
            // surplus: if the count were 2, then 9, 8, 5 would lose 5. The snapshot just made is
            // spared even when higher versions push it past the limit.
            for (std::size_t i = keptSnapshotCount; i < versions.size(); ++i)
                if (versions[i] != version) storage->removePersistedState(storage->computeSnapshotKey(versions[i]));
            group.leave();
        });
}

void PersistStoreMiddleware::pause() {
    {
        std::lock_guard lock(appendMutex_);
        paused_ = true;
        newest_ = nullptr;
    }
    // Runs after the lock is released, so append calls return at once instead of blocking behind
    // the last write; paused_ is already set, so they add nothing more to wait for.
    flush();
}

void PersistStoreMiddleware::resume() {
    std::lock_guard lock(appendMutex_);
    paused_ = false;
}

bool PersistStoreMiddleware::isPaused() const {
    std::lock_guard lock(appendMutex_);
    return paused_;
}

void PersistStoreMiddleware::flush() {
    queue()->waitUntilAllOperationsAreFinished();
    snapshots_.wait();
    // Comes last so that it covers what the saves and the snapshot copy have just stored.
    storage_->synchronize();
}

} // namespace VornicPersistence
