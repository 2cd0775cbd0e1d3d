#pragma once

#include "Platform/Runtime/Log.hpp"

#include <optional>
#include <string_view>

namespace Mivell {

// The framework's one place for log lines and for stopping the program on
// programming errors. Lines go to the system log under the subsystem "Mivell"
// with the category's raw text; production builds write none. Every stop
// reports this file as its location, whoever the caller.
struct Logger {
    Logger() = delete;

    enum class MivellCategory {
        analytics,
        appSetup,
        authentication,
        customerSupport,
        debug,
        event,
        generic,
        identification,
        legal,
        localization,
        migration,
        notification,
        augurel,
        secretMenu,
        settings,
        test,
        thirdParties,
        remoteContent,
        review,
    };

    // The system log's type of a line; its default is the log's default level.
    using LogType = Runtime::Log::Level;
    static constexpr LogType defaultLogType = Runtime::Log::Level::notice;

    static void log(std::string_view message, MivellCategory category, LogType type = defaultLogType);

    // Stops the program with "Fatal error: " and the message; never returns.
    [[noreturn]] static void fatal(std::string_view message, MivellCategory category);

    // Whether this build is a production build, in which nothing is logged.
    // Decided once at launch (the framework manager's start) and only read
    // afterwards; a build that has not decided yet logs.
    static bool isProduction();
    static void setProduction(bool isProduction);
};

// Raw texts equal the case names ("appSetup", "augurel").
std::string_view toString(Logger::MivellCategory category);
// Exact match of a raw text; any other text gives none.
std::optional<Logger::MivellCategory> mivellCategoryFromString(std::string_view text);

} // namespace Mivell
