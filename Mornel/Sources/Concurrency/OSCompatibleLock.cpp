#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <atomic>
#include <mutex>
#include <thread>

namespace Mornel {

namespace {

// The unfair lock: a futex-backed mutex (no allocation after construction, no
// spinning in user code) that knows its owner, so that misuse stops the
// program instead of being undefined.
class UnfairLock final : public OSCompatibleLocking {
public:
    void lock() override {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id())
            Runtime::fatalError("Trying to lock an unfair lock that the calling thread already holds");
        monitor_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    void unlock() override {
        if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id())
            Runtime::fatalError("Trying to unlock an unfair lock that the calling thread does not hold");
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        monitor_.unlock();
    }

    bool tryLock() override {
        if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) return false;
        if (!monitor_.try_lock()) return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }

private:
    std::mutex monitor_;
    std::atomic<std::thread::id> owner_{};
};

} // namespace

OSCompatibleLock::OSCompatibleLock() : locking_(std::make_shared<UnfairLock>()) {}

void OSCompatibleLock::lock() { static_cast<Foundation::NSLocking&>(*locking_).lock(); }
void OSCompatibleLock::unlock() { static_cast<Foundation::NSLocking&>(*locking_).unlock(); }
bool OSCompatibleLock::tryLock() { return locking_->tryLock(); }

} // namespace Mornel
