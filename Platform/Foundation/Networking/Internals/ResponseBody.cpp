#include "Platform/Foundation/Networking/Internals/ResponseBody.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace Foundation {

namespace {

// A buffer reserved from an announced length that the answer did not fill by
// more than this much is handed out trimmed.
constexpr std::size_t kReservedSlack = 64 * 1024;
constexpr std::size_t kFirstCapacity = 16 * 1024;

// Blocks come straight from the system, so that each goes back to it the
// moment it is released (the allocator might keep freed memory for itself).
std::uint8_t* takeBlock() {
    void* block = ::mmap(nullptr, ResponseBody::blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(block);
}

void giveBack(std::uint8_t* block) { ::munmap(block, ResponseBody::blockBytes); }

} // namespace

ResponseBody::ResponseBody(std::int64_t limit) : limit_(limit) {}

ResponseBody::~ResponseBody() { releaseBlocks(); }

void ResponseBody::releaseBlocks() {
    for (auto* block : blocks_) giveBack(block);
    blocks_.clear();
}

void ResponseBody::hold(std::size_t bytes) {
    held_ += bytes;
    peak_ = std::max(peak_, held_);
}

void ResponseBody::expect(std::int64_t length) {
    if (size_ > 0 || length <= 0 || (limit_ > 0 && length > limit_)) return;
    expected_ = length;
}

bool ResponseBody::growHead(std::size_t needed) {
    const std::size_t capacity = head_.capacity();
    if (needed <= capacity) return true;
    if (needed > headShare_) return false;
    const std::size_t grown = std::min(headShare_, std::max({needed, capacity * 2, kFirstCapacity}));
    // The old buffer and the new one are both held while the bytes move.
    hold(grown);
    head_.reserve(grown);
    release(capacity);
    return true;
}

bool ResponseBody::append(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return true;
    if (limit_ > 0 && static_cast<std::int64_t>(size_ + count) > limit_) return false;
    if (size_ == 0 && expected_ > 0 && !reservedExpected_) {
        // The announced length is in the bound: one buffer of that size, no growth.
        const auto expected = static_cast<std::size_t>(expected_);
        headShare_ = std::max(headShare_, expected);
        hold(expected);
        head_.reserve(expected);
        reservedExpected_ = true;
    }
    if (blocks_.empty() && head_.size() < headShare_) {
        const std::size_t intoHead = std::min(count, headShare_ - head_.size());
        growHead(head_.size() + intoHead);
        head_.insert(head_.end(), bytes, bytes + intoHead);
        bytes += intoHead;
        count -= intoHead;
        size_ += intoHead;
    }
    while (count > 0) {
        if (blocks_.empty() || lastBlockUsed_ == blockBytes) {
            blocks_.push_back(takeBlock());
            lastBlockUsed_ = 0;
            hold(blockBytes);
        }
        const std::size_t part = std::min(count, blockBytes - lastBlockUsed_);
        std::memcpy(blocks_.back() + lastBlockUsed_, bytes, part);
        lastBlockUsed_ += part;
        bytes += part;
        count -= part;
        size_ += part;
    }
    return true;
}

std::vector<std::uint8_t> ResponseBody::take() {
    std::vector<std::uint8_t> whole;
    if (blocks_.empty()) {
        whole = std::move(head_);
        if (reservedExpected_ && whole.capacity() > whole.size() + kReservedSlack) {
            // The answer was shorter than announced: a copy of its size only.
            hold(whole.size());
            whole.shrink_to_fit();
        }
    } else {
        whole.reserve(size_);
        whole.insert(whole.end(), head_.begin(), head_.end());
        hold(head_.size());
        release(head_.capacity());
        std::vector<std::uint8_t>().swap(head_);
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            const std::size_t used = i + 1 == blocks_.size() ? lastBlockUsed_ : blockBytes;
            whole.insert(whole.end(), blocks_[i], blocks_[i] + used);
            hold(used);
            giveBack(std::exchange(blocks_[i], nullptr));
            release(blockBytes);
        }
        blocks_.clear();
    }
    head_ = {};
    size_ = 0;
    held_ = 0;
    lastBlockUsed_ = 0;
    return whole;
}

} // namespace Foundation
