/*
 * Gives tests their waiting, log capturing, fatal message matching and throwaway folders. Waiting
 * for pool work is built on the same polling loop that tests can call directly. The sandbox object
 * and the root lookup are linked only by the ZAVE_HOME environment variable, which is state of the
 * whole process, so the sandbox created last decides what the lookup returns.
 */
#include "Tools/TestSupport/TestSupport.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace TestSupport {

bool eventually(const std::function<bool()>& condition, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!condition()) {
        // Asks once more after the deadline, so a condition that came true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void runOnPoolThread(std::function<void()> work, double timeoutSeconds) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Dispatch::DispatchQueue::global().async([finished, work = std::move(work)] {
        work();
        *finished = true;
    });
    if (!eventually([&] { return finished->load(); }, timeoutSeconds))
        Runtime::fatalError("Work on a pool thread did not finish in time");
}

std::filesystem::path sandboxRoot() {
    const char* home = std::getenv("ZAVE_HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

std::vector<std::string> errorsLoggedBy(const std::function<void()>& run) {
    std::vector<std::string> errors;
    // The sink refers to the local vector, so it has to be reset before this function returns.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        if (entry.level == Runtime::Log::Level::error) errors.push_back(entry.message);
    });
    run();
    Runtime::Log::resetSink();
    return errors;
}

std::string escapeRegex(std::string_view text) {
    std::string out;
    for (char c : text) {
        // For example, "f(x)." becomes "f\(x\)\.".
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

TemporarySandbox::TemporarySandbox(std::function<void()> beforeRemoval) : beforeRemoval_(std::move(beforeRemoval)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zave-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the real folder
    // name.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = pattern;
    setenv("ZAVE_HOME", path_.c_str(), 1);
}

TemporarySandbox::~TemporarySandbox() {
    if (beforeRemoval_) beforeRemoval_();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!std::getenv("ZAVE_KEEP_TEST_HOME")) std::filesystem::remove_all(path_, ec);
}

std::string fatalPattern(std::string_view message) { return "Fatal error: " + escapeRegex(message); }

} // namespace TestSupport
