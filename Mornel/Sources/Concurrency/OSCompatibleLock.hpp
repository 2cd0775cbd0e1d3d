#pragma once

#include "Platform/Foundation/Operations/NSLocking.hpp"

#include <memory>

namespace Mornel {

// The platform's locking interface with a non-blocking attempt.
class OSCompatibleLocking : public Foundation::NSLocking {
public:
    // True when the lock was taken; false at once when it is held.
    virtual bool tryLock() = 0;
};

// A plain mutual-exclusion lock, always backed by an unfair lock. It is not
// recursive and belongs to the thread that took it: taking it again on that
// thread, or unlocking it from a thread that does not hold it, stops the
// program instead of corrupting the lock.
class OSCompatibleLock final : public OSCompatibleLocking {
public:
    OSCompatibleLock();

    void lock() override;
    void unlock() override;
    bool tryLock() override;

private:
    std::shared_ptr<OSCompatibleLocking> locking_;
};

} // namespace Mornel
