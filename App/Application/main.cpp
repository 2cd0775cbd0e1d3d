// The executable: the ten frameworks are load-time dependencies resolved
// through $ORIGIN/Frameworks. The app shell is not built yet: the program
// reports its version and the sandbox it would use, and exits.
#include "Platform/Runtime/Sandbox.hpp"

#include <cstdio>

int main() {
    std::printf("Zave %s\n", ZAVE_VERSION);
    std::printf("sandbox: %s\n", Runtime::Sandbox::root().c_str());
    std::printf("The app shell is not built yet: nothing else runs.\n");
    return 0;
}
