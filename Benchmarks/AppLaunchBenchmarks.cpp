// Cold launch of the app, from process start to its first screen drawn, with
// its settings pointing at the local services (sample content) over loopback
// HTTPS; beside it, the start of the same program that only loads the same
// libraries and exits. Both are this program run again as a child: the
// variable ZAVE_LAUNCH_BENCH_CHILD says which part it plays. The resident
// memory of the app once its set-up is ready is reported as a counter.
#include "App/Application/AppDelegate.hpp"
#include "App/Application/AppSettings.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr const char* roleVariable = "ZAVE_LAUNCH_BENCH_CHILD";

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The child's part: "idle" exits at once; "launch" launches the app and exits
// once the first screen is drawn; "memory" waits for the set-up to be ready
// and writes its resident memory to standard output.
int playChild(const std::string& role) {
    if (role == "idle") return 0;
    auto bundle = AppSettings::bundleWithSettingsFile(Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR),
                                                      AppSettings::processEnvironment());
    if (!bundle) return 3;
    Foundation::Bundle::setMain(*bundle);
    UIKit::Runner runner(UIKit::PhoneModel::standard(), UIKit::Runner::Time::real);
    UIKit::Driver driver(runner);
    auto delegate = std::make_shared<AppDelegate>();
    if (!runner.launch(delegate)) return 4;
    if (role == "launch") {
        runner.settle();
        return driver.screenshotPNG(1).empty() ? 5 : 0;
    }
    const bool ready = runner.runUntil(
        [&] { return delegate->store && delegate->store->getState()->mivell.appSetup().overallStatus().isReady(); }, 60);
    if (!ready) return 6;
    std::printf("resident-kilobytes %ld\n", residentKilobytes());
    std::fflush(stdout);
    return 0;
}

// A child registers one benchmark, its part, which ends the process.
const bool childRegistered = [] {
    if (!std::getenv(roleVariable)) return false;
    benchmark::RegisterBenchmark("ChildPart", [](benchmark::State&) { std::_Exit(playChild(std::getenv(roleVariable))); });
    return true;
}();

struct Services {
    std::unique_ptr<LocalServices::Services> services;
    fs::path folder;
    Services() {
        LocalServices::Options options;
        options.kestrinKey = "launch-benchmark-signing-key";
        services = LocalServices::Services::start(options);
        folder = fs::temp_directory_path() / ("zave-launch-bench-" + std::to_string(::getpid()));
        services->writeSettings(folder / "settings");
    }
    ~Services() { fs::remove_all(folder); }
};

Services& services() {
    static Services shared;
    return shared;
}

// Runs this program as a child in `role` with a fresh data folder; gives the
// seconds it took and what it wrote.
double runChild(const std::string& role, std::string* output = nullptr) {
    static int run = 0;
    const fs::path home = services().folder / ("home-" + std::to_string(run++));
    fs::create_directories(home);
    std::vector<std::string> entries{std::string(roleVariable) + "=" + role, "ZAVE_HOME=" + home.string(),
                                     "ZAVE_SETTINGS_FILE=" + (services().folder / "settings" / "Info.json").string(),
                                     "ZAVE_EXTRA_CA_FILE=" + (services().folder / "settings" / "ca.pem").string()};
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--benchmark_filter=^ChildPart$";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    int pipes[2];
    if (::pipe(pipes) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipes[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipes[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipes[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(home);
    if (output) *output = text;
    return seconds;
}

// Alternates the two starts so that both meet the same machine; the ratio is
// the launch over the bare start.
void ColdLaunchToFirstScreen(benchmark::State& state) {
    double launch = 0, idle = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const double bare = runChild("idle");
        const double app = runChild("launch");
        if (bare < 0 || app < 0) {
            state.SkipWithError("a child did not finish");
            return;
        }
        idle += bare;
        launch += app;
        ++rounds;
        state.SetIterationTime(app);
    }
    state.counters["launch_ms"] = launch / static_cast<double>(rounds) * 1000;
    state.counters["bare_start_ms"] = idle / static_cast<double>(rounds) * 1000;
    state.counters["launch_over_bare"] = launch / idle;
}

void ResidentMemoryAfterSetUp(benchmark::State& state) {
    double kilobytes = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        std::string output;
        const double seconds = runChild("memory", &output);
        if (seconds < 0) {
            state.SkipWithError("the app did not finish its set-up");
            return;
        }
        const auto at = output.rfind("resident-kilobytes ");
        if (at == std::string::npos) {
            state.SkipWithError("the app did not report its memory");
            return;
        }
        kilobytes += std::strtod(output.c_str() + at + 19, nullptr);
        ++rounds;
        state.SetIterationTime(seconds);
    }
    state.counters["rss_MiB"] = kilobytes / static_cast<double>(rounds) / 1024;
}

// Registered in the parent only: a child runs nothing but its part.
const bool parentRegistered = [] {
    if (std::getenv(roleVariable)) return false;
    benchmark::RegisterBenchmark("ColdLaunchToFirstScreen", ColdLaunchToFirstScreen)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("ResidentMemoryAfterSetUp", ResidentMemoryAfterSetUp)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return true;
}();

} // namespace
