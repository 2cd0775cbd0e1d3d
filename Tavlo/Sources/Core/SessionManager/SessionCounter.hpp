#pragma once

#include "Platform/Foundation/Values/UUID.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace Tavlo::Tavlo {

// The open session's running length, kept where it outlives a process that
// dies: a small file mapped into memory. Setting it is a store into that
// memory (no write call, no sync, no wake of anything), and the system writes
// the page back in its own time, so a restarted app reads the last value set
// unless the machine itself went down. It holds one session at a time.
class SessionCounter {
public:
    // The counter in `file` (made with its folders when missing); none when
    // the file cannot be made or mapped.
    static std::shared_ptr<SessionCounter> mapped(const std::filesystem::path& file);
    ~SessionCounter();
    SessionCounter(const SessionCounter&) = delete;
    SessionCounter& operator=(const SessionCounter&) = delete;

    void set(const Foundation::UUID& session, double seconds);
    // The seconds last set for `session`; none when the counter holds another
    // session, nothing, or what this code did not write.
    std::optional<double> seconds(const Foundation::UUID& session) const;
    // Holds no session.
    void clear();

    // Where the app keeps it.
    static std::filesystem::path defaultPath();

private:
    struct Page;
    explicit SessionCounter(Page* page) : page_(page) {}
    Page* page_;
};

} // namespace Tavlo::Tavlo
