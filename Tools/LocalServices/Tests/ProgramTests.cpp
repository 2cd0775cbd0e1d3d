/*
 * Runs the built program as a child process and checks it from outside, through what it prints,
 * the settings it writes and the answers it gives. Each test starts a Program, reads "name value"
 * lines from its output up to the one named environment, and uses the printed addresses while the
 * child is still running. Requests trust the authority file the program wrote to its settings
 * folder. That folder is also the only thing handed from one run to the next, so the order of the
 * runs in the second test matters. Destroying a Program stops the child and waits for it.
 */
#include "Tools/LocalServices/Tests/ServicesTestSupport.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. It is passed to posix_spawn so that the
// child gets the test's environment.
extern char** environ;

using namespace ServicesTesting;

namespace {

// The program, started with a pipe on its standard output; stopped with
// SIGTERM when the test ends.
class Program {
public:
    explicit Program(std::vector<std::string> arguments) {
        // Test binaries live in <build>/tests, programs in <build>/bin.
        const std::string path =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/zave-local-services").string();
        arguments.insert(arguments.begin(), path);
        std::vector<char*> argv;
        // The pointers refer to the strings' own buffers, so they are taken only after the insert
        // above, which may move the strings. The vector must then stay unchanged until the spawn.
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        // Leaves pid_ at -1 and output_ null, so started() is false, line() returns "" and the
        // destructor does nothing.
        if (pipe(pipeEnds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        // posix_spawn returns an error number and may leave pid_ unspecified on failure, so it is
        // set back to -1 for the destructor and started().
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this write end open, fgets would never see the end of the output,
        // even after the child had exited.
        close(pipeEnds[1]);
        output_ = fdopen(pipeEnds[0], "r");
    }
    ~Program() {
        // The guard matters: kill with -1 would signal every process the user may signal. Waiting
        // after the signal ensures that the child is gone, and its port with it, before a
        // following run starts.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (output_) std::fclose(output_);
    }
    // The next line the program prints (waits for it), or "" at its end.
    std::string line() {
        // A line longer than 511 characters comes back in pieces over several calls. An empty line
        // returns "" just as the end does, so loops over line() stop at either.
        char buffer[512];
        if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return "";
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

TEST(LocalServicesProgram, StartsTheServicesAndWritesTheAppsSettings) {
    const auto folder = std::filesystem::temp_directory_path() / ("zave-program-" + Foundation::UUID().uuidString());
    const auto keyFile = folder.string() + "-key";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program reads it. The key is expected back below without the newline.
    std::ofstream(keyFile) << "program-test-key\n";
    Program program({"--settings-dir", folder.string(), "--kestrin-key-file", keyFile, "--qfx-id", "zave-program",
                     "--deployment", "4:en,it", "--fault", "content:/public/development:html:503"});
    ASSERT_TRUE(program.started());
    std::map<std::string, std::string> printed;
    for (std::string line = program.line(); !line.empty(); line = program.line()) {
        const auto space = line.find(' ');
        printed[line.substr(0, space)] = line.substr(line.find_first_not_of(' ', space));
        // The program keeps running after this line, so asking for another one could block
        // forever.
        if (printed.contains("environment")) break;
    }
    ASSERT_TRUE(printed.contains("environment")) << "the program stopped early";
    EXPECT_EQ(printed["settings"], (folder / "Info.json").string());

    auto bundle = Foundation::Bundle::atPath(folder);
    auto text = [&](const char* key) {
        auto value = bundle->objectForInfoDictionaryKey(key);
        // A key that is missing or not a string gives "", which then fails the comparisons below.
        return value && value->string() ? *value->string() : std::string();
    };
    EXPECT_EQ(text(LocalServices::InfoKeys::kestrinKey), "program-test-key");
    EXPECT_EQ(text(LocalServices::InfoKeys::qfxID), "zave-program");
    const std::string content = text(LocalServices::InfoKeys::contentServiceURL);
    EXPECT_EQ(content, printed["content"]);

    // The written authorities are enough to reach the services.
    auto configuration = Foundation::URLSessionConfiguration::defaultConfiguration();
    configuration.additionalTrustedCAFile = folder / "ca.pem";
    auto own = Foundation::URLSession::make(configuration);
    auto ask = [&](const std::string& path, std::optional<std::string> tag) {
        Foundation::URLRequest request(*Foundation::URL::string(content + path));
        request.setValue("zave-program", "Qfx-Id");
        request.setValue("it", "Language");
        request.setValue(tag, "Tag");
        return perform(request, own);
    };
    const auto answer = ask("/public/data", std::nullopt);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json()["deployment_id"], 4);
    EXPECT_EQ(answer.json()["language"], "it");
    EXPECT_EQ(ask("/public/development", "qa").status, 503); // the fault from the command line

    std::filesystem::remove_all(folder);
    std::filesystem::remove(keyFile);
}

// What a run printed, up to its settings.
std::map<std::string, std::string> printedBy(Program& program) {
    std::map<std::string, std::string> printed;
    for (std::string line = program.line(); !line.empty(); line = program.line()) {
        const auto space = line.find(' ');
        // Skips however many spaces pad the name: in "content   https" the name ends at 7 and the
        // value starts at 10.
        printed[line.substr(0, space)] = line.substr(line.find_first_not_of(' ', space));
        if (printed.contains("environment")) break;
    }
    return printed;
}

TEST(LocalServicesProgram, ARunKeepsTheMediaAddressesOfTheRunBeforeOrPublishesANewerDeployment) {
    const auto folder = std::filesystem::temp_directory_path() / ("zave-program-" + Foundation::UUID().uuidString());
    std::string firstMedia;
    {
        // The inner block ends this run before the next one starts, which frees the port for it to
        // use again.
        Program first({"--settings-dir", folder.string()});
        ASSERT_TRUE(first.started());
        firstMedia = printedBy(first)["media"];
    }
    ASSERT_FALSE(firstMedia.empty());
    // The deployment is the number after the last slash, so an address ending in "/media/3" gives
    // 3.
    const auto deploymentOf = [](const std::string& media) { return std::stoll(media.substr(media.rfind('/') + 1)); };
    {
        Program second({"--settings-dir", folder.string()});
        EXPECT_EQ(printedBy(second)["media"], firstMedia) << "the same port and deployment again";
    }
    {
        // The port is taken meanwhile: a newer deployment names the new one.
        LoopbackServer::Options taking;
        // stoi stops at the first character that is not a digit, so "40123/media/1" gives 40123.
        taking.port = std::stoi(firstMedia.substr(firstMedia.rfind(':') + 1));
        // Stays alive to the end of the block, so the port is still taken when the third run looks
        // for it.
        auto squatter = LoopbackServer::Server::start(taking);
        ASSERT_EQ(squatter->port(), taking.port);
        Program third({"--settings-dir", folder.string()});
        auto printed = printedBy(third);
        const std::string media = printed["media"];
        ASSERT_FALSE(media.empty());
        EXPECT_EQ(media.rfind(printed["content"] + "/media/", 0), 0u) << media;
        // The part before "/media/" is the first run's content address, so this shows that the
        // service has really moved.
        EXPECT_NE(printed["content"], firstMedia.substr(0, firstMedia.find("/media/")));
        EXPECT_GT(deploymentOf(media), deploymentOf(firstMedia));

        auto configuration = Foundation::URLSessionConfiguration::defaultConfiguration();
        configuration.additionalTrustedCAFile = folder / "ca.pem";
        Foundation::URLRequest request(*Foundation::URL::string(printed["content"] + "/public/data"));
        request.setValue("zave-local", "Qfx-Id");
        const auto answer = perform(request, Foundation::URLSession::make(configuration));
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.json()["deployment_id"], deploymentOf(media)) << "the newer deployment is the published one";
    }
    std::filesystem::remove_all(folder);
}

} // namespace
