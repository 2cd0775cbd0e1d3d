/*
 * Interprets the command line and decides whether the program goes on to start the app. answer()
 * is the entry point: it hands the arguments after the program name to parse(), then either prints
 * and returns an exit status or passes the parsed choice back to the launch. At most one option is
 * accepted, with an optional port for --screen.
 */
#include "App/Application/LaunchArguments.hpp"

#include "Varnet/Sources/Varnet.hpp"

#include <charconv>
#include <ostream>
#include <string_view>

// On failure the result is empty and error holds the message; on success error is left untouched.
// A null first argument is read as an empty string and refused as unknown.
std::optional<LaunchArguments> LaunchArguments::parse(std::span<const char* const> arguments, std::string& error) {
    if (arguments.empty()) return LaunchArguments{};
    const std::string_view first = arguments[0] ? arguments[0] : "";
    std::optional<Action> action;
    int port = 0;
    if (first == "--help" || first == "-h") action = Action::help;
    else if (first == "--version") action = Action::version;
    else if (first == "--screen" || first.starts_with("--screen=")) {
        // The port follows "=" or comes as the next argument when that is not an option.
        std::optional<std::string_view> text;
        // "--screen" has 8 characters, so a longer match has "=" at index 8 and its value from
        // index 9: "--screen=8080" gives "8080". "--screen=" gives an empty text, which fails as a
        // number below.
        if (first.size() > 8) text = first.substr(9);
        else if (arguments.size() > 1 && arguments[1] && !std::string_view(arguments[1]).starts_with("-"))
            text = std::string_view(arguments[1]);
        if (text) {
            // The whole text must be consumed, so "80x" is refused although its start parses. Port
            // 0 is refused too; it arises only when no port is given.
            const auto [end, problem] = std::from_chars(text->data(), text->data() + text->size(), port);
            if (problem != std::errc() || end != text->data() + text->size() || port < 1 || port > 65535) {
                error = "the port of --screen must be a number from 1 to 65535, not \"" + std::string(*text) + "\"";
                return std::nullopt;
            }
            // Drops one element so that a separate port is not taken for a leftover: "--screen
            // 8080" leaves one argument, while "--screen 8080 x" leaves two and is refused for
            // "x".
            if (first.size() == 8) arguments = arguments.subspan(1);
        }
        action = Action::screen;
    }
    if (!action) {
        error = "unknown argument \"" + std::string(first) + "\"";
        return std::nullopt;
    }
    if (arguments.size() > 1) {
        error = "unexpected argument \"" + std::string(arguments[1] ? arguments[1] : "") + "\" after " +
                std::string(first);
        return std::nullopt;
    }
    return LaunchArguments{*action, port};
}

std::string LaunchArguments::usage() {
    return "Usage: Zave [--screen[=PORT] | --help | --version]\n"
           "\n"
           "Runs the Zave app with its data under $ZAVE_HOME (else\n"
           "${XDG_DATA_HOME:-$HOME/.local/share}/zave) and its settings from Info.json\n"
           "beside the executable and from the environment (see README.md).\n"
           "\n"
           "  --screen[=PORT], --screen PORT\n"
           "                   also serve the phone's screen as a page on\n"
           "                   http://127.0.0.1:PORT/ (any free port when none is given)\n"
           "                   that takes clicks and typing\n"
           "  -h, --help   show this text and exit\n"
           "  --version    show the version from the bundle information and exit\n";
}

// Each missing value has its own placeholder, so a bundle with neither prints "Zave (no version)
// (build (none))".
std::string LaunchArguments::version(const Varnet::Varnet& varnet) {
    return "Zave " + varnet.appVersion().value_or("(no version)") + " (build " +
           varnet.bundleVersion().value_or("(none)") + ")";
}

// A returned number means the program should end with that status: 0 after help or version, 2
// after a bad argument. An empty result means carry on, and only then is launch written.
std::optional<int> LaunchArguments::answer(int argc, const char* const* argv, const Varnet::Varnet& varnet,
                                           std::ostream& out, std::ostream& err, LaunchArguments* launch) {
    std::string error;
    const auto arguments =
        parse(argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                       : std::span<const char* const>(),
              error);
    if (!arguments) {
        err << "Zave: " << error << "\nTry 'Zave --help' for more information.\n";
        return 2;
    }
    switch (arguments->action) {
    case Action::help:
        out << usage();
        return 0;
    case Action::version:
        out << version(varnet) << '\n';
        return 0;
    case Action::launch:
    case Action::screen:
        break;
    }
    if (launch) *launch = *arguments;
    return std::nullopt;
}
