#pragma once

#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Foundation/Operations/Operation.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddlewareStorage.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace VornicPersistence {

// Gives the JSON text of a captured state when a save runs (so a state is
// encoded on the persistence queue, not where it was dispatched).
using StateJSONProvider = std::function<tl::expected<std::string, Foundation::Error>()>;

// Seals a state and writes it under "storage_persistence". A queued one that
// is cancelled finishes without work; a running one that is cancelled skips
// its write. A state that cannot be encoded or sealed is not written: the
// previous backup stays and the failure goes to the system log.
class SerializeOperation : public Foundation::Operation {
public:
    using State = Foundation::OperationState;
    static std::string_view toString(State state);  // "isReady", "isExecuting", "isFinished"
    static std::optional<State> stateFromString(std::string_view text);

    SerializeOperation(StateJSONProvider state, MigrationsMetadata metadata, std::string encryptionKey,
                       std::shared_ptr<PersistStoreMiddlewareStorage> storage);

    State state() const;
    // Announces the change for the old and the new key around storing it.
    void setState(State state);

    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return state() == State::executing; }
    bool isFinished() const override { return state() == State::finished; }
    void start() override;
    void main() override;

    // Whether main() wrote the backup.
    bool didWrite() const { return wrote_; }

    // Makes a save that has not started yet write this state instead; false
    // once it has started.
    bool replaceState(StateJSONProvider state, MigrationsMetadata metadata);

protected:
    // Seals and writes; false when the state could not be sealed (reported).
    bool sealAndWrite();

private:
    std::mutex payloadMutex_;
    bool started_ = false;
    StateJSONProvider stateJSON_;
    MigrationsMetadata metadata_;
    std::string encryptionKey_;
    std::shared_ptr<PersistStoreMiddlewareStorage> storage_;
    mutable std::mutex stateMutex_;
    State state_ = State::ready;
    std::atomic<bool> wrote_{false};
};

// A save that is never cancelled: a replacing backup is always written.
class ReplaceStateOperation final : public SerializeOperation {
public:
    using SerializeOperation::SerializeOperation;
    bool isCancelled() const override { return false; }
    void main() override;
};

// The working side of the persistence: the serial queue of saves, the aborted
// copy and the per-build snapshots.
class PersistStoreMiddleware : public std::enable_shared_from_this<PersistStoreMiddleware> {
public:
    PersistStoreMiddleware(std::shared_ptr<PersistStoreMiddlewareStorage> storage, std::int64_t currentBuildVersion);
    ~PersistStoreMiddleware();

    static std::shared_ptr<PersistStoreMiddleware> make(std::shared_ptr<PersistStoreMiddlewareStorage> storage,
                                                        std::int64_t currentBuildVersion);

    // One operation at a time, utility quality of service; made on first use.
    std::shared_ptr<Foundation::OperationQueue> queue();

    // Queues a save; older saves that have not written yet do not write. A
    // save still waiting takes the newer state instead of queueing another.
    void appendPersistOperation(StateJSONProvider state, MigrationsMetadata metadata, std::string encryptionKey);
    void appendReplaceStateOperation(StateJSONProvider state, MigrationsMetadata metadata, std::string encryptionKey);
    // Cancels everything queued, then adds the operation.
    void appendOperation(std::shared_ptr<Foundation::Operation> operation);

    // The current backup, or nothing (nothing stored, or a text that cannot be opened).
    std::optional<RawBackup> retrievePersistedRawBackup(std::string_view decryptionKey) const;
    // Stores the backup that could not be restored, replacing an earlier aborted copy.
    void persistAbortedBackup(const RawBackup& backup, std::string_view encryptionKey);
    // Copies the stored backup under the snapshot key of this build when it
    // is newer than the last that took one, keeping the last few snapshots.
    void createSnapshotIfNeeded();

    // Waits until every queued save and the snapshot copy are done, then makes
    // the storage durable.
    void flush();

    // Lets the saves already queued finish, then writes nothing more until
    // resumed: a wipe of the storage made after it is not undone by the state
    // still in memory. Returns once the last save is done.
    void pause();
    // Saves again after a pause.
    void resume();
    bool isPaused() const;

    // Has every live middleware flushed when the process exits in order. Exit
    // handlers and static objects are undone in reverse order of their making,
    // so this is called once what a save uses (the coding tables of the state's
    // types) exists: after the first state has been restored and encoded.
    static void registerExitFlush();

    const std::shared_ptr<PersistStoreMiddlewareStorage>& storage() const { return storage_; }
    std::int64_t currentBuildVersion() const { return currentBuildVersion_; }

private:
    std::shared_ptr<PersistStoreMiddlewareStorage> storage_;
    std::int64_t currentBuildVersion_;
    std::once_flag queueOnce_;
    std::shared_ptr<Foundation::OperationQueue> queue_;
    mutable std::mutex appendMutex_;
    // The newest save, while it may still be waiting in the queue.
    std::shared_ptr<SerializeOperation> newest_;
    bool paused_ = false;  // under appendMutex_
    Dispatch::DispatchGroup snapshots_;
};

} // namespace VornicPersistence
