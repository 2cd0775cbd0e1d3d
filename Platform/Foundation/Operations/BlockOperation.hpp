#pragma once

#include "Platform/Foundation/Operations/Operation.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace Foundation {

// An operation whose work is one or more functions, run one after another.
class BlockOperation : public Operation {
public:
    BlockOperation() = default;
    explicit BlockOperation(std::function<void()> block);
    static std::shared_ptr<BlockOperation> create(std::function<void()> block);

    // Adding a block once the operation has started stops the program.
    void addExecutionBlock(std::function<void()> block);
    std::vector<std::function<void()>> executionBlocks() const;

    void main() override;

private:
    mutable std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
};

} // namespace Foundation
