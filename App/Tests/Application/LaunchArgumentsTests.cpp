/*
 * Checks how a command line is answered: either with an exit status and text on one of two
 * streams, or with no status, as for a plain launch or a valid screen request. The first test
 * sends a table of arguments through a helper that adds the program name and collects both
 * streams. The second calls the answer directly, because it also needs the parsed action and port.
 * The last one fixes the version text. Each test builds its bundle from a dictionary in memory, so
 * the expected versions don't depend on an installed app.
 */
#include "App/Application/LaunchArguments.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace {

struct Outcome {
    // Empty when there is nothing to answer, as with no arguments at all or with an accepted
    // --screen.
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome run(std::vector<const char*> arguments, const Varnet::Varnet& varnet) {
    // The vector came by value, so this changes a copy and not the caller's table. Unlike the
    // array main receives, this one has no closing null pointer, so the count passed along is its
    // only bound.
    arguments.insert(arguments.begin(), "Zave");
    std::ostringstream out, err;
    auto status = LaunchArguments::answer(static_cast<int>(arguments.size()), arguments.data(), varnet, out, err);
    return {status, out.str(), err.str()};
}

} // namespace

TEST(LaunchArguments, AnswersHelpAndVersionAndRefusesAnythingElse) {
    const Varnet::Varnet varnet(Foundation::Bundle::withInfoDictionary(
        "/opt/zave", Foundation::PropertyListDictionary{{"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", "87"}}));
    struct Case {
        std::vector<const char*> arguments;
        std::optional<int> status;
        const char* out;  // a part of the standard output
        const char* err;  // a part of the standard error
    };
    for (const auto& c : std::initializer_list<Case>{
             {{}, std::nullopt, "", ""},
             {{"--help"}, 0, "Usage: Zave [--screen[=PORT] | --help | --version]", ""},
             {{"-h"}, 0, "--version", ""},
             {{"--version"}, 0, "Zave 2.4.1 (build 87)\n", ""},
             {{"--screen"}, std::nullopt, "", ""},
             {{"--screen=8080"}, std::nullopt, "", ""},
             {{"--screen=0"}, 2, "", "the port of --screen must be a number from 1 to 65535, not \"0\""},
             {{"--screen=80x"}, 2, "", "not \"80x\""},
             {{"--screen="}, 2, "", "not \"\""},
             {{"--screens"}, 2, "", "Zave: unknown argument \"--screens\""},
             {{"--screen", "24999"}, std::nullopt, "", ""},
             {{"--screen", "0"}, 2, "", "the port of --screen must be a number from 1 to 65535, not \"0\""},
             {{"--screen", "http"}, 2, "", "not \"http\""},
             {{"--screen", "--help"}, 2, "", "unexpected argument \"--help\" after --screen"},
             {{"--screen", "8080", "9090"}, 2, "", "unexpected argument \"9090\" after --screen"},
             {{"--screen=8080", "9090"}, 2, "", "unexpected argument \"9090\" after --screen=8080"},
             {{"version"}, 2, "", "Try 'Zave --help'"},
             {{""}, 2, "", "unknown argument \"\""},
             {{"--version", "--help"}, 2, "", "unexpected argument \"--help\" after --version"},
         }) {
        const auto outcome = run(c.arguments, varnet);
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << name;
        // An empty text is found in every string, so a "" in the table checks nothing here or in
        // the next line. The check at the end of the loop is the one that requires a stream to be
        // empty.
        EXPECT_NE(outcome.out.find(c.out), std::string::npos) << name << ": " << outcome.out;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << name << ": " << outcome.err;
        // Answers go to the standard output, errors to the standard error only.
        EXPECT_TRUE(c.status.value_or(0) == 0 ? outcome.err.empty() : outcome.out.empty()) << name;
    }
}

TEST(LaunchArguments, TheScreenPageTakesItsPort) {
    const Varnet::Varnet varnet(Foundation::Bundle::withInfoDictionary("/opt/zave", std::nullopt));
    struct Case {
        std::vector<const char*> argv;
        int port;
    };
    // Port 0 is what a --screen without a number leaves behind. It can't be mistaken for a
    // requested port, since an explicit 0 is refused in the table above. 1 and 65535 are the two
    // ends of the accepted range.
    for (const auto& c : std::initializer_list<Case>{{{"Zave", "--screen"}, 0},
                                                     {{"Zave", "--screen=1"}, 1},
                                                     {{"Zave", "--screen=65535"}, 65535},
                                                     {{"Zave", "--screen", "24999"}, 24999}}) {
        std::ostringstream out, err;
        LaunchArguments launch;
        const std::string name = c.argv.back();
        EXPECT_EQ(LaunchArguments::answer(static_cast<int>(c.argv.size()), c.argv.data(), varnet, out, err, &launch),
                  std::nullopt)
            << name << ": " << err.str();
        EXPECT_EQ(launch.action, LaunchArguments::Action::screen) << name;
        EXPECT_EQ(launch.port, c.port) << name;
    }
    // One above the largest port. The call leaves out the result argument, so the range is checked
    // even when the caller doesn't ask for the parsed port.
    std::vector<const char*> argv{"Zave", "--screen=65536"};
    std::ostringstream out, err;
    EXPECT_EQ(LaunchArguments::answer(2, argv.data(), varnet, out, err), 2);
}

TEST(LaunchArguments, TheVersionIsTheOneTheLibrariesRead) {
    // Without an information file the bundle describes a development build.
    const Varnet::Varnet development(Foundation::Bundle::withInfoDictionary(
        "/opt/zave", Foundation::Bundle::developmentInfoDictionary()));
    EXPECT_EQ(LaunchArguments::version(development),
              "Zave " + *development.appVersion() + " (build " + *development.bundleVersion() + ")");
    EXPECT_EQ(LaunchArguments::version(development), "Zave 0.0.0-development (build 0)");
    const Varnet::Varnet bare(Foundation::Bundle::withInfoDictionary("/opt/zave", std::nullopt));
    // Each missing value has its own placeholder. The one for the build lands inside the
    // parentheses that are already there, which is why they appear doubled.
    EXPECT_EQ(LaunchArguments::version(bare), "Zave (no version) (build (none))");
}
