/*
 * Assembles the production client in layers: live supplies the platform pieces, the first
 * internalLive resolves the file locations and builds the events manager, and the second starts
 * the repeating send and wraps the manager's operations in a client. A tracked event gets its
 * identifier and date in the track closure and passes to addEvent, while sendNextBatch runs
 * separately on the scheduler. If a folder lookup fails, neither the manager nor the repeating
 * send is created, and one direct report is queued instead.
 */
#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Quivet/Sources/Manager/EventsManager.hpp"
#include "Quivet/Sources/Manager/MetaEvents.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"

namespace Quivet {
namespace {

// Changing this text would leave stored identifiers unread, so existing users would get new ones.
constexpr const char* userIDKey = "quivet:user_id:v1";
constexpr const char* eventsFileName = "quivet_events_storage.json";
constexpr const char* processIDFileName = "quivet_process_id.json";
// This and the next constant share a type and are passed side by side, so swapping them would
// still compile.
constexpr std::int64_t batchSize = 100;
constexpr std::int64_t maximumPendingEvents = 10000;

} // namespace

Foundation::UUID Quivet::resolveUserID(Stovra::SecretsStorage& storage) {
    // Both reads use the same key text and differ only in the type they decode, so the newer
    // record form has to be tried first.
    if (auto stored = storage.get(Stovra::SecretsStorageKey<UserID>(userIDKey))) return stored->id;
    // Already a fresh identifier; it is replaced below only if the earlier form is found.
    Foundation::UUID id;
    if (auto earlier = storage.get(Stovra::SecretsStorageKey<Foundation::UUID>(userIDKey))) id = *earlier;
    storage.set(UserID{id}, Stovra::SecretsStorageKey<UserID>(userIDKey));
    return id;
}

Quivet Quivet::live(const std::string& appID, Environment environment, Stovra::SecretsStorage& storage) {
    const Foundation::UUID userID = resolveUserID(storage);
    auto operationQueue = std::make_shared<Foundation::OperationQueue>();
    // With a limit of one, operations on this queue run one after another.
    operationQueue->setMaxConcurrentOperationCount(1);
    return internalLive(appID, std::move(environment), userID, [] { return applicationSupportURL(); },
                        [] { return Foundation::UUID(); }, std::make_shared<Oclund::OperationQueueQueue>(operationQueue),
                        Dispatch::DispatchTimeInterval::seconds(1),
                        std::make_shared<Oclund::DispatchQueueScheduler>(Dispatch::DispatchQueue::global()),
                        Oclund::TimeProvider::live());
}

Quivet Quivet::internalLive(const std::string& appID, Environment environment, Foundation::UUID userID,
                            std::function<tl::expected<Foundation::URL, Foundation::Error>()> applicationSupportURL,
                            std::function<Foundation::UUID()> idGenerator, std::shared_ptr<Oclund::Queue> queue,
                            Dispatch::DispatchTimeInterval sendNextBatchInterval, std::shared_ptr<Oclund::Scheduler> scheduler,
                            Oclund::TimeProvider timeProvider, RequestExecutor requestExecutor) {
    auto netrove = QuivetNetrove::live(std::move(environment), userID, appID, std::move(requestExecutor), timeProvider);
    // Made anew on each call; the default event information and the events manager must receive
    // the same value.
    const Foundation::UUID processID;
    auto defaults = libraryDefinedDefaults(MockableLocale::autoupdatingCurrent(), MockableDevice::current(),
                                           MockableBundle::main(), processID);

    auto eventsFolder = applicationSupportURL();
    // The second lookup runs only if the first succeeded; otherwise the failed result is copied,
    // and the test below picks the first error.
    auto processIDFolder = eventsFolder ? applicationSupportURL() : eventsFolder;
    if (!eventsFolder || !processIDFolder) {
        const auto& error = eventsFolder ? processIDFolder.error() : eventsFolder.error();
        auto report = MetaEvents::FileSystem::errorWhileSearchingFiles(error, timeProvider.time(), idGenerator, defaults);
        // Moving netrove here does not clash with the move further down, because this branch
        // returns.
        queue->enqueue(std::make_shared<EventsManager::SendDirectEvents>(std::vector<DebugEventWithMetadata>{std::move(report)},
                                                                         std::move(netrove), 0, defaults, idGenerator, queue,
                                                                         scheduler, timeProvider));
        return noop();
    }
    const auto eventsPath = eventsFolder->appendingPathComponent(eventsFileName, false).path();
    const auto processIDPath = processIDFolder->appendingPathComponent(processIDFileName, false).path();

    auto eventsManager = EventsManager::live(
        EventsManager::EventsStorage::live(eventsPath), EventsManager::ProcessIDStorage::live(processIDPath), std::move(netrove),
        queue, scheduler, timeProvider, idGenerator, std::move(defaults), processID, batchSize, maximumPendingEvents,
        Backoff::live(Backoff::exponential, 0, 0));
    // The manager was given its own copies of these pieces above, so they can be moved from here.
    return internalLive(eventsManager, std::move(idGenerator), std::move(scheduler), sendNextBatchInterval,
                        std::move(timeProvider));
}

Quivet Quivet::internalLive(const EventsManager& eventsManager, std::function<Foundation::UUID()> idGenerator,
                            std::shared_ptr<Oclund::Scheduler> scheduler, Dispatch::DispatchTimeInterval sendNextBatchInterval,
                            Oclund::TimeProvider timeProvider) {
    // The initial delay is zero, so sending can begin before the client is returned, which lets
    // events left from an earlier run go out without waiting for a new one.
    startPeriodicBatchSend(*scheduler, sendNextBatchInterval, eventsManager);
    TrackOperation track = [addEvent = eventsManager.addEvent, idGenerator, timeProvider](
                               const DebugEvent& event, std::string_view file, std::string_view function, std::uint32_t line) {
        // Identifier and date are taken during the caller's track call, so the date tells when the
        // event was tracked, not when it was stored or sent.
        const Foundation::UUID id = idGenerator();
        const Foundation::Date now = timeProvider.time();
        addEvent(DebugEventWithMetadata(event, id, now, file, function, line));
    };
    return make(std::move(track), eventsManager.waitForEventsPersistenceAndCrash, std::move(timeProvider));
}

// The closure copies sendNextBatch, so the manager passed in need not outlive this call.
void Quivet::startPeriodicBatchSend(Oclund::Scheduler& scheduler, Dispatch::DispatchTimeInterval interval,
                                    const EventsManager& eventsManager) {
    // The repeating schedule keeps itself alive for the life of the process.
    (void)scheduler.schedule(Dispatch::DispatchTimeInterval::seconds(0), interval,
                             [send = eventsManager.sendNextBatch](const Oclund::CancelOperation&) { send(); });
}

} // namespace Quivet
