#pragma once

namespace Foundation {

// A lock in the platform's locking interface: lock blocks until the lock is
// taken, unlock releases it (on the thread that took it).
class NSLocking {
public:
    virtual ~NSLocking() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

} // namespace Foundation
