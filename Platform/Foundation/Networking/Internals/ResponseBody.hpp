#pragma once

// Internal to the session sources: the body of a data task as it arrives.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Foundation {

// Keeps a data task's body within its bound without ever holding a body and
// a grown copy of it at once: the first megabyte (or the length the answer
// announced, when it is within the bound) grows in one buffer, the rest goes
// into blocks of one megabyte taken from the system one by one. The memory it
// holds stays within the bound plus about one block, however the answer grows.
class ResponseBody {
public:
    static constexpr std::size_t blockBytes = std::size_t(1) << 20;

    // A bound of 0 or less: none.
    explicit ResponseBody(std::int64_t limit);
    ~ResponseBody();
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    // The answer announced `length` bytes of body as they will arrive (no
    // content encoding): room for them is made with the first bytes, when
    // they are within the bound.
    void expect(std::int64_t length);
    // Adds bytes; false, adding nothing, when they would pass the bound.
    bool append(const std::uint8_t* bytes, std::size_t count);
    std::size_t size() const { return size_; }
    // The whole body in one buffer; the body is empty afterwards. Each block
    // goes back to the system as soon as it is copied.
    std::vector<std::uint8_t> take();

    // The memory the body holds now, and the most it held at once: buffer
    // capacity and blocks, and of the buffer that take() fills the bytes
    // written so far (the system gives its pages as they are written).
    std::size_t heldBytes() const { return held_; }
    std::size_t peakHeldBytes() const { return peak_; }

private:
    void hold(std::size_t bytes);
    void release(std::size_t bytes) { held_ -= bytes; }
    // Makes room in the first buffer, within its share; false when it is full.
    bool growHead(std::size_t needed);
    void releaseBlocks();

    std::int64_t limit_;
    std::int64_t expected_ = -1;
    bool reservedExpected_ = false;
    std::size_t headShare_ = blockBytes;
    std::vector<std::uint8_t> head_;
    std::vector<std::uint8_t*> blocks_;
    std::size_t lastBlockUsed_ = 0;
    std::size_t size_ = 0;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
};

} // namespace Foundation
