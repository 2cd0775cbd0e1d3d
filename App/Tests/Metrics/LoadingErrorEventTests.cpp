/*
 * Checks what a loading error turns into once it is reported as a debug event. For each case a
 * manager is built around a callback that flattens the arguments into one string, and the
 * collected strings are compared with a one-element list, so a missing report and a repeated one
 * both fail.
 */
#include "App/Metrics/LoadingErrorEvent.hpp"

#include <gtest/gtest.h>

TEST(LoadingErrorEvent, SendsTheErrorsDomainCodeAndDescription) {
    struct Case {
        const char* name;
        Foundation::Error error;
        std::string domain, code;
    };
    const std::vector<Case> cases{
        {"the player's own error", makeError(DebugEventError::generic), "DebugEventError", "0"},
        {"a network error", Foundation::Error("NSURLErrorDomain", -1001, "Timed out"), "NSURLErrorDomain", "-1001"},
    };
    for (const auto& row : cases) {
        std::vector<std::string> sent;
        // The callback writes to sent by reference, so sent has to be declared first and outlive
        // the manager.
        Mivell::DebugEventsManager debugEvents{[&](auto severity, const std::string& message, const std::string& category,
                                                   const auto& domain, const auto& code, const auto& type,
                                                   const auto& description, const Tavlo::TavloDictionary& info, const auto&,
                                                   const std::string& function, auto) {
            EXPECT_EQ(severity, Mivell::DebugEventsManager::Severity::error);
            EXPECT_FALSE(type.has_value());
            EXPECT_TRUE(info.empty());
            EXPECT_TRUE(description.has_value());
            sent.push_back(message + " / " + category + " / " + domain.value_or("?") + " " + code.value_or("?") + " / " + function);
        }};
        // The network row must give "loading_error / live_classes / NSURLErrorDomain -1001 /
        // sideEffect(_:)"; an absent domain or code would show as "?".
        Metrics::Events::TrackDebugEvent::LoadingError(row.error).report(debugEvents);
        EXPECT_EQ(sent, std::vector<std::string>{"loading_error / live_classes / " + row.domain + " " + row.code +
                                                 " / sideEffect(_:)"})
            << row.name;
    }
    EXPECT_TRUE(makeError(DebugEventError::generic).as<DebugEventError>());
}
