#pragma once

#include "Platform/Foundation/Values/Date.hpp"

#include <map>
#include <string>
#include <vector>

namespace Foundation {

// Facts about the running process, read from the system at each call.
class ProcessInfo {
public:
    static ProcessInfo& processInfo();

    // The environment as it is now.
    std::map<std::string, std::string> environment() const;
    // The command line, program first.
    std::vector<std::string> arguments() const;
    int processIdentifier() const;
    // The executable's file name.
    std::string processName() const;
    std::string hostName() const;
    // A text unique to this call among all processes and machines.
    std::string globallyUniqueString() const;
    // Seconds since the machine started, not counting sleep.
    TimeInterval systemUptime() const;
    unsigned activeProcessorCount() const;

private:
    ProcessInfo() = default;
};

} // namespace Foundation
