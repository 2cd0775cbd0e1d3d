/*
 * Collects functions and runs them as one operation: the constructor and addExecutionBlock store
 * them, dropping empty ones, and main() calls them in the order they were added, on the thread
 * that runs start().
 */
#include "Platform/Foundation/Operations/BlockOperation.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Foundation {

BlockOperation::BlockOperation(std::function<void()> block) {
    if (block) blocks_.push_back(std::move(block));
}

std::shared_ptr<BlockOperation> BlockOperation::create(std::function<void()> block) {
    return std::make_shared<BlockOperation>(std::move(block));
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    if (isExecuting() || isFinished()) Runtime::fatalError("BlockOperation: blocks cannot be added once it has started");
    std::lock_guard lock(blocksMutex_);
    if (block) blocks_.push_back(std::move(block));
}

std::vector<std::function<void()>> BlockOperation::executionBlocks() const {
    std::lock_guard lock(blocksMutex_);
    return blocks_;
}

void BlockOperation::main() {
    // Iterates over a copy, so blocksMutex_ is free while a block runs and the block may call
    // executionBlocks() without deadlock.
    for (auto& block : executionBlocks()) block();
}

} // namespace Foundation
