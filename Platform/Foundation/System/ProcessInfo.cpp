/*
 * Answers questions about the running process and its machine by asking the operating system at
 * each call; the one shared object holds no state, and the paths under /proc tie the code to
 * Linux.
 */
#include "Platform/Foundation/System/ProcessInfo.hpp"

#include "Platform/Foundation/Values/UUID.hpp"

#include <fmt/format.h>

#include <climits>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Foundation {

ProcessInfo& ProcessInfo::processInfo() {
    static ProcessInfo info;
    return info;
}

std::map<std::string, std::string> ProcessInfo::environment() const {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        // The split is at the first equals sign, so "A=b=c" gives "A" and "b=c". When a name
        // occurs twice the first entry stays, as emplace does not replace.
        values.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return values;
}

std::vector<std::string> ProcessInfo::arguments() const {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        // Each argument ends with a zero byte. "a", zero, zero, "b", zero gives "a", an empty
        // argument and "b"; the last zero adds nothing because `start` then equals the size.
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

int ProcessInfo::processIdentifier() const { return static_cast<int>(getpid()); }

std::string ProcessInfo::processName() const {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return program_invocation_short_name;
    // readlink writes no terminating zero, so the text is built from the returned length.
    std::string text(path, static_cast<std::size_t>(length));
    return text.substr(text.rfind('/') + 1);
}

std::string ProcessInfo::hostName() const {
    // Zero-filled and one byte longer than the length passed on, so the name stays terminated even
    // when it is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

std::string ProcessInfo::globallyUniqueString() const {
    return fmt::format("{}-{}-{:016X}", UUID().uuidString(), processIdentifier(),
                       static_cast<unsigned long long>(Date::now().timeIntervalSince1970() * 1e6));
}

TimeInterval ProcessInfo::systemUptime() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

unsigned ProcessInfo::activeProcessorCount() const {
    // The library returns 0 when the number is unknown; callers may divide by the result, so it is
    // at least 1.
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

} // namespace Foundation
