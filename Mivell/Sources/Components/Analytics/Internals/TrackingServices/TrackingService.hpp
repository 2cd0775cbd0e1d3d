#pragma once

#include "Tavlo/Sources/Core/Helpers/Severity.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavlo {
class TavloManager;
struct DebugEventReport;
}
namespace UserNotifications {
class UNNotificationRequest;
}

namespace Mivell {

// A receiver of what the tracking tasks send. Services are called from the
// analytics queue, one call after the other.
class TrackingService {
public:
    virtual ~TrackingService() = default;

    virtual void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) = 0;
    virtual void trackLog(const std::string& named, Tavlo::Tavlo::Severity severity, const Tavlo::TavloDictionary& with) = 0;
    // By default a log named after the message.
    virtual void trackDebugEvent(const Tavlo::DebugEventReport& report);
    virtual void updateSessionData(const Tavlo::TavloDictionary& with) = 0;
    virtual void updateUserInfo(const Tavlo::TavloDictionary& with) = 0;
};

// Forwards everything to the event-tracking client.
class TavloTrackingService final : public TrackingService {
public:
    explicit TavloTrackingService(std::shared_ptr<Tavlo::TavloManager> tavlo) : tavlo(std::move(tavlo)) {}

    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override;
    void trackLog(const std::string& named, Tavlo::Tavlo::Severity severity, const Tavlo::TavloDictionary& with) override;
    void trackDebugEvent(const Tavlo::DebugEventReport& report) override;
    void updateSessionData(const Tavlo::TavloDictionary& with) override;
    void updateUserInfo(const Tavlo::TavloDictionary& with) override;

    std::shared_ptr<Tavlo::TavloManager> tavlo;
};

// Readable lines for developers, handed to a logger function while enabled.
class ConsoleLoggerTrackingService final : public TrackingService {
public:
    ConsoleLoggerTrackingService(std::function<bool()> isEnabled, std::function<void(const std::string&)> loggerFunction)
        : isEnabled(std::move(isEnabled)), loggerFunction(std::move(loggerFunction)) {}

    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override;
    void trackLog(const std::string& named, Tavlo::Tavlo::Severity severity, const Tavlo::TavloDictionary& with) override;
    // Absent values print as empty ones.
    void trackDebugEvent(const Tavlo::DebugEventReport& report) override;
    void updateSessionData(const Tavlo::TavloDictionary& with) override;
    void updateUserInfo(const Tavlo::TavloDictionary& with) override;
    void trackTavloSpecificEvent(const std::string& name, const Tavlo::TavloDictionary& data);

    std::function<bool()> isEnabled;
    std::function<void(const std::string&)> loggerFunction;
};

// Readable text of a data map: {key: value, ...} with values as JSON, keys sorted.
std::string dataDescription(const Tavlo::TavloDictionary& data);

// Shows every event as a local notification on a staff build.
class NotificationLoggerTrackingService final : public TrackingService {
public:
    static constexpr const char* threadIdentifier = "Tavlo.NotificationLoggerTrackingService";

    struct Dependencies {
        // Hands a request to the user-notification centre; its outcome is not awaited.
        std::function<void(std::shared_ptr<const UserNotifications::UNNotificationRequest>)> addRequest;
        bool isProduction = true;
        std::function<bool()> isEnabled;
    };
    explicit NotificationLoggerTrackingService(Dependencies dependencies) : dependencies(std::move(dependencies)) {}

    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override;
    void trackLog(const std::string& named, Tavlo::Tavlo::Severity severity, const Tavlo::TavloDictionary& with) override;
    void trackDebugEvent(const Tavlo::DebugEventReport& report) override;
    void updateSessionData(const Tavlo::TavloDictionary& with) override;
    void updateUserInfo(const Tavlo::TavloDictionary& with) override;

    // Whether a notification arriving in front is shown as an alert.
    bool presentsAlert(const std::string& requestThreadIdentifier) const;

    // The body of a notification: sorted pretty JSON, or "No data provided".
    static std::string body(const Tavlo::TavloDictionary& data);

    Dependencies dependencies;

private:
    void postNotification(const std::string& title, const std::optional<std::string>& subtitle,
                          const Tavlo::TavloDictionary& data);
};

} // namespace Mivell
