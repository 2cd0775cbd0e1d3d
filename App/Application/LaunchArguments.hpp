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
    enum class Action { launch, screen, help, version };
    Action action = Action::launch;
    // For `screen`: the loopback port of the device screen page (0: any free one).
    int port = 0;

    // Nothing: launch. "--screen", "--screen=PORT" or "--screen PORT": launch and serve the
    // phone's screen as a page on 127.0.0.1. "--help" or "-h": the usage
    // text. "--version": the version. Anything else, or more than one
    // argument, is an error whose text names the argument.
    static std::optional<LaunchArguments> parse(std::span<const char* const> arguments, std::string& error);

    // Answers the arguments that do not launch the app: writes the usage or the
    // version to `out`, or an error and a pointer to --help to `err`. The exit
    // status when the program ends here (0 for help and version, 2 for a wrong
    // argument); none when the app is to launch, with what to launch in
    // `launch` when given.
    static std::optional<int> answer(int argc, const char* const* argv, const Varnet::Varnet& varnet, std::ostream& out,
                                     std::ostream& err, LaunchArguments* launch = nullptr);

    static std::string usage();
    // "Zave <CFBundleShortVersionString> (build <CFBundleVersion>)", read from
    // the bundle information, as every library reports it.
    static std::string version(const Varnet::Varnet& varnet);
};
