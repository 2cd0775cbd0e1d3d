#pragma once

#include "Platform/Dispatch/DispatchQoS.hpp"
#include "Platform/Foundation/Operations/Operation.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Foundation {

// Runs operations on the dispatch layer's threads, at most
// maxConcurrentOperationCount at a time, each once it is ready (its
// dependencies have finished, or it was cancelled), higher queue priority
// first and otherwise in the order they were added. An operation holds its
// slot until it is finished, which for an asynchronous operation may be long
// after its start() returned. While operations remain, the queue keeps itself
// alive, so destroying the object does not drop them.
class OperationQueue {
public:
    static constexpr int defaultMaxConcurrentOperationCount = -1;

    OperationQueue();
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // The queue whose operations run one at a time on the main queue.
    static std::shared_ptr<OperationQueue> main();

    // Adding an operation that is already in a queue, executing or finished
    // stops the program.
    void addOperation(const std::shared_ptr<Operation>& operation);
    void addOperation(std::function<void()> block);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished);

    // Cancels every operation in the queue (running ones only get the flag).
    void cancelAllOperations();
    // Blocks until the queue holds no operation.
    void waitUntilAllOperationsAreFinished();

    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    // Zero or less than -1 stops the program; -1 lets the pool decide: as
    // many operations that are not asynchronous as it has threads running at
    // once, and asynchronous ones (which hold no thread once started) up to
    // its bound on threads.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    // For operations that leave their own unspecified. Default: default_.
    void setQualityOfService(Dispatch::DispatchQoS qos);
    Dispatch::DispatchQoS qualityOfService() const;
    void setName(std::string name);
    std::string name() const;
    // A suspended queue starts no operation (running ones go on).
    void setSuspended(bool suspended);
    bool isSuspended() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Foundation
