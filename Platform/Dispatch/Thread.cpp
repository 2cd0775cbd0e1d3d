#include "Platform/Dispatch/Thread.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace Dispatch {

bool Thread::isMainThread() {
    // The initial thread's kernel id is the process id.
    thread_local const bool isMain = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
    return isMain;
}

} // namespace Dispatch
