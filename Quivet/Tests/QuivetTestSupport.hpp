/*
 * Test doubles for the clock, the log sink and the event uploader, plus a short way to build an
 * error event. The clock and the uploader keep their state behind a shared pointer, so the
 * closures they hand out stay linked to the test's own object: a test can move the time or set a
 * failure later and the closures see it. The log capture instead hooks into the library's logging
 * for as long as the object lives.
 */
#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"
#include "Quivet/Sources/Models/DebugEvent.hpp"
#include "Quivet/Sources/Shared/QuivetLog.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QuivetTests {

// A clock moved by hand.
struct ManualClock {
    // Copies of the clock share this one date, so moving one copy moves them all.
    std::shared_ptr<Foundation::Date> now = std::make_shared<Foundation::Date>(Foundation::Date::timeIntervalSince1970(1000));

    Oclund::TimeProvider provider() const {
        // The closure holds the date's pointer and not the clock, so the provider may outlive the
        // ManualClock that made it.
        auto shared = now;
        return Oclund::TimeProvider::make([shared] { return *shared; }, [] { return Foundation::Calendar::current(); });
    }
    void set(double secondsSince1970) const { *now = Foundation::Date::timeIntervalSince1970(secondsSince1970); }
    void advance(double seconds) const { *now = now->addingTimeInterval(seconds); }
};

// The log lines the library forms while it lives.
class CapturedLog {
public:
    CapturedLog() {
        // The callback keeps this object's address. The mutex member makes the class neither
        // copyable nor movable, so the address holds until the destructor resets the capture.
        Quivet::Logging::setCapture([this](Quivet::LogLevel level, const std::string& message) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(level, message);
        });
    }
    ~CapturedLog() { Quivet::Logging::resetCapture(); }

    std::vector<std::pair<Quivet::LogLevel, std::string>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(Quivet::LogLevel level, const std::string& message) const {
        for (const auto& [l, m] : lines())
            if (l == level && m == message) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Quivet::LogLevel, std::string>> lines_;
};

// An uploader that records the lists it is given and answers with `next`.
struct RecordingNetrove {
    struct State {
        std::mutex mutex;
        std::vector<std::vector<Quivet::DebugEventWithMetadata>> uploads;
        std::optional<Quivet::RequestExecutor::Error> failure;
        std::function<void()> duringUpload;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    Quivet::QuivetNetrove netrove() const {
        Quivet::QuivetNetrove made;
        made.sendEvents = [state = state](const std::vector<Quivet::DebugEventWithMetadata>& events) -> Quivet::QuivetNetrove::Result {
            // The hook is copied under the lock but run without it, so it may itself call uploads
            // or failWith, which take the same non-recursive mutex.
            std::function<void()> during;
            {
                std::lock_guard lock(state->mutex);
                state->uploads.push_back(events);
                during = state->duringUpload;
            }
            if (during) during();
            // The failure is read after the hook has run, so one set during an upload already
            // decides that upload's answer. The list stays recorded even when the answer is a
            // failure.
            std::lock_guard lock(state->mutex);
            if (state->failure) return tl::unexpected(*state->failure);
            return {};
        };
        return made;
    }
    std::vector<std::vector<Quivet::DebugEventWithMetadata>> uploads() const {
        std::lock_guard lock(state->mutex);
        return state->uploads;
    }
    // The failure stays in force for later uploads until it is replaced; passing none makes them
    // succeed again.
    void failWith(std::optional<Quivet::RequestExecutor::Error> error) const {
        std::lock_guard lock(state->mutex);
        state->failure = std::move(error);
    }
};

inline Quivet::DebugEvent event(std::vector<std::string> categories, Quivet::Info info = {},
                                std::optional<std::string> description = std::nullopt,
                                std::optional<std::string> errorCode = std::nullopt) {
    return Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, std::move(categories), std::move(description),
                              std::move(errorCode), std::move(info));
}

} // namespace QuivetTests
