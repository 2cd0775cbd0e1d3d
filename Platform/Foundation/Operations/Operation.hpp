#pragma once

#include "Platform/Dispatch/DispatchQoS.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// The state of an operation that manages it itself, each named by the key
// whose change announces it: "isReady", "isExecuting", "isFinished".
enum class OperationState { ready, executing, finished };
std::string_view operationStateKey(OperationState state);
std::optional<OperationState> operationStateFromKey(std::string_view key);

// A unit of work. The base class runs `main()` inside `start()` and is
// finished when `start()` returns. A subclass may instead manage its own
// state (override `start`, `isAsynchronous`, `isExecuting`, `isFinished`) and
// announce every change with willChangeValue/didChangeValue for the keys
// "isExecuting" and "isFinished": the operation counts as running (also in an
// OperationQueue) until "isFinished" is announced with isFinished() true.
// Operations are held by std::shared_ptr.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class QueuePriority : int { veryLow = -8, low = -4, normal = 0, high = 4, veryHigh = 8 };
    enum class ChangePhase { will, did };
    using Observer = std::function<void(ChangePhase, std::string_view key)>;
    using ObserverID = std::uint64_t;

    Operation();
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs the operation on the calling thread: a cancelled operation just
    // finishes; otherwise it executes main() and finishes. Starting one that is
    // not ready or already executing stops the program; one already finished
    // returns at once.
    virtual void start();
    // The work; the base class does nothing.
    virtual void main();
    // Sets the cancelled flag (announced as "isCancelled" and "isReady"). The
    // work itself decides whether to stop early.
    virtual void cancel();

    virtual bool isCancelled() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isAsynchronous() const;
    // True once every dependency has finished, or once cancelled.
    virtual bool isReady() const;

    // This operation becomes ready only after `operation` has finished.
    void addDependency(const std::shared_ptr<Operation>& operation);
    void removeDependency(const std::shared_ptr<Operation>& operation);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Runs once, on the thread that finishes the operation, after it finished
    // and before waiters and queues hear of it; the operation lets go of it then.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    void setName(std::string name);
    std::string name() const;
    // Unspecified: the queue's own quality of service.
    void setQualityOfService(Dispatch::DispatchQoS qos);
    Dispatch::DispatchQoS qualityOfService() const;
    void setQueuePriority(QueuePriority priority);
    QueuePriority queuePriority() const;

    // Blocks until the operation has finished.
    void waitUntilFinished() const;

    // Change notices for a property key ("isReady", "isExecuting",
    // "isFinished", "isCancelled", ...), delivered to the observers on the
    // calling thread, in order.
    void willChangeValue(std::string_view key);
    void didChangeValue(std::string_view key);
    ObserverID addObserver(Observer observer);
    void removeObserver(ObserverID id);

protected:
    // For a subclass that keeps its own OperationState: announces will-change
    // for the old and the new state's key, runs `store`, then did-change for
    // both, in that order (also when the state stays the same).
    void announceStateChange(OperationState old, OperationState now, const std::function<void()>& store);

private:
    void setExecuting(bool value);
    void setFinished(bool value);
    void finished();

    mutable std::mutex mutex_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    bool finishing_ = false;
    bool finishHandled_ = false;
    mutable std::condition_variable finishedSignal_;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::vector<std::weak_ptr<Operation>> dependents_;
    std::function<void()> completionBlock_;
    std::string name_;
    Dispatch::DispatchQoS qos_ = Dispatch::DispatchQoS::unspecified;
    QueuePriority priority_ = QueuePriority::normal;
    std::map<ObserverID, std::shared_ptr<const Observer>> observers_;
    ObserverID lastObserver_ = 0;
};

} // namespace Foundation
