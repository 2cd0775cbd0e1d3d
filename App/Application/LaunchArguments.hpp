#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string>

namespace Varnet {
class Varnet;
}

// What the executable is asked to do by its command-line arguments.
struct LaunchArguments {
    enum class Action { launch, help, version };
    Action action = Action::launch;

    // Nothing: launch. "--help" or "-h": the usage text. "--version": the
    // version. Anything else, or more than one argument, is an error whose
    // text names the argument.
    static std::optional<LaunchArguments> parse(std::span<const char* const> arguments, std::string& error);

    // Answers the arguments that do not launch the app: writes the usage or the
    // version to `out`, or an error and a pointer to --help to `err`. The exit
    // status when the program ends here (0 for help and version, 2 for a wrong
    // argument); none when the app is to launch.
    static std::optional<int> answer(int argc, const char* const* argv, const Varnet::Varnet& varnet, std::ostream& out,
                                     std::ostream& err);

    static std::string usage();
    // "Zave <CFBundleShortVersionString> (build <CFBundleVersion>)", read from
    // the bundle information, as every library reports it.
    static std::string version(const Varnet::Varnet& varnet);
};
