#pragma once

namespace Dispatch {

class Thread {
public:
    // True on the process's initial thread, the one that runs the main loop.
    static bool isMainThread();
};

} // namespace Dispatch
