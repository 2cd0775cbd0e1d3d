// The executable: the ten frameworks are load-time dependencies resolved
// through $ORIGIN/Frameworks. The app shell is not built yet: the program
// answers --help and --version, reports its version and the sandbox it would
// use, and exits.
#include "App/Application/LaunchArguments.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <iostream>

int main(int argc, char** argv) {
    const Varnet::Varnet varnet(Foundation::Bundle::main());
    if (auto status = LaunchArguments::answer(argc, argv, varnet, std::cout, std::cerr)) return *status;

    // The sandbox must be usable before anything reads or writes settings:
    // an unusable one ends the program here, non-zero, with its path and why.
    if (auto problem = Runtime::Sandbox::check()) {
        std::cerr << problem->message() << '\n';
        return 1;
    }

    std::cout << LaunchArguments::version(varnet) << '\n';
    std::cout << "sandbox: " << Runtime::Sandbox::root().string() << '\n';
    std::cout << "The app shell is not built yet: nothing else runs.\n";
    return 0;
}
