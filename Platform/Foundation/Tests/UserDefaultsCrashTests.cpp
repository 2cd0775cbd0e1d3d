// A writer process is killed at random moments; the settings file must always
// open and hold, for every key, the value of the last or the next-to-last round
// (a long text, in a file of its own, possibly the round after).
// The writer is this test binary started again with a filter that runs only
// UserDefaultsChild.DISABLED_Writer, told what to do through the environment.

#include "Platform/Foundation/System/UserDefaults.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace Foundation;
namespace fs = std::filesystem;

namespace {

constexpr int keyCount = 10;
constexpr std::size_t blobSize = 64 * 1024;

std::string key(int i) { return "key" + std::to_string(i); }

std::string blob(std::int64_t round) {
    std::string text = "round:" + std::to_string(round) + ":";
    text.resize(blobSize, static_cast<char>('a' + round % 26));
    return text;
}

// The writer's side: rounds of changes, each made durable and acknowledged on
// standard output as "ACK <round>".
void runWriter(const std::string& mode) {
    auto defaults = UserDefaults::standard();
    if (mode == "exit") {
        defaults->setObject("kept at exit", "exit");
        return;  // no synchronize: the orderly exit writes it
    }
    std::int64_t round = 0;
    for (int i = 0; i < keyCount; ++i) round = std::max(round, defaults->integerForKey(key(i)));
    for (;; ++round) {
        for (int i = 0; i < keyCount; ++i) {
            defaults->setObject(round, key(i));
            if (i == keyCount / 2) defaults->setObject(blob(round), "blob");
        }
        if (!defaults->synchronize()) std::abort();
        std::printf("ACK %lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child startWriter(const fs::path& home, const std::string& mode) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    const fs::path tmp = home / "child-tmp";
    fs::create_directories(tmp);
    env.push_back("ZAVE_DEFAULTS_WRITER_HOME=" + home.string());
    env.push_back("ZAVE_DEFAULTS_WRITER_MODE=" + mode);
    env.push_back("TMPDIR=" + tmp.string());  // the child's own per-test folder lands in ours
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UserDefaultsChild.DISABLED_Writer";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    Child child;
    if (posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    child.out = fds[0];
    return child;
}

// Reads "ACK n" lines until `wanted` arrived or the child ended; returns the
// highest round acknowledged (-1 for none). Waits at most 10 seconds.
std::int64_t readAcks(int fd, int wanted, std::string& buffer, int& seen) {
    std::int64_t last = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen < wanted && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
            std::string line = buffer.substr(0, nl);
            if (line.rfind("ACK ", 0) == 0) {
                last = std::stoll(line.substr(4));
                ++seen;
            }
        }
    }
    return last;
}

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(UserDefaultsChild, DISABLED_Writer) {
    const char* home = std::getenv("ZAVE_DEFAULTS_WRITER_HOME");
    const char* mode = std::getenv("ZAVE_DEFAULTS_WRITER_MODE");
    if (!home || !mode) GTEST_SKIP() << "started by the crash tests only";
    setenv("ZAVE_HOME", home, 1);
    runWriter(mode);
}

TEST(UserDefaultsCrash, KilledWriterLeavesTheOldOrTheNewValueOfEveryKey) {
    const fs::path home = TestSupport::sandboxRoot();
    const fs::path file = home / "Library" / "Preferences" / "standard.json";
    std::mt19937 random(std::random_device{}());
    std::int64_t acknowledged = -1;

    for (int kill = 0; kill < 50; ++kill) {
        Child child = startWriter(home, "loop");
        ASSERT_GT(child.pid, 0);
        std::string buffer;
        int seen = 0;
        const int wanted = std::uniform_int_distribution<int>(0, 3)(random);
        acknowledged = std::max(acknowledged, readAcks(child.out, wanted, buffer, seen));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        waitpid(child.pid, &status, 0);
        // Acknowledgements written just before the kill still count.
        acknowledged = std::max(acknowledged, readAcks(child.out, 1 << 20, buffer, seen));
        close(child.out);

        if (!fs::exists(file)) {
            ASSERT_EQ(acknowledged, -1) << "kill " << kill << ": an acknowledged round is missing";
            continue;
        }
        auto decoded = PropertyListJSON::decode(fileText(file));
        ASSERT_TRUE(decoded.has_value()) << "kill " << kill << ": " << decoded.error().localizedDescription();
        std::int64_t newest = -1;
        for (int i = 0; i < keyCount; ++i) {
            auto it = decoded->find(key(i));
            ASSERT_NE(it, decoded->end()) << "kill " << kill << ": " << key(i) << " is missing";
            ASSERT_NE(it->second.integer(), nullptr);
            newest = std::max(newest, *it->second.integer());
        }
        EXPECT_GE(newest, acknowledged) << "kill " << kill << ": an acknowledged round was lost";
        for (int i = 0; i < keyCount; ++i) {
            std::int64_t value = *decoded->at(key(i)).integer();
            EXPECT_TRUE(value == newest || value == newest - 1) << "kill " << kill << ": " << key(i) << " = " << value
                                                                << ", newest " << newest;
        }
        // The long text has a file of its own, written before the settings
        // file: it may be one round ahead of the other keys, never behind.
        EXPECT_EQ(decoded->count("blob"), 0u);
        const fs::path blobFile = home / "Library" / "Preferences" / "standard.values" / "blob";
        ASSERT_TRUE(fs::exists(blobFile)) << "kill " << kill;
        const std::string text = fileText(blobFile);
        EXPECT_TRUE(text == blob(newest) || text == blob(newest - 1) || text == blob(newest + 1))
            << "kill " << kill << ": blob of another round";
    }
    EXPECT_GE(acknowledged, 0) << "the writer never finished a round";
}

TEST(UserDefaultsCrash, AnOrderlyExitWritesPendingChanges) {
    const fs::path home = TestSupport::sandboxRoot();
    Child child = startWriter(home, "exit");
    ASSERT_GT(child.pid, 0);
    std::string buffer;
    int seen = 0;
    readAcks(child.out, 1 << 20, buffer, seen);  // drains the output until the child ends
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(UserDefaults::standard()->stringForKey("exit"), "kept at exit");
}
