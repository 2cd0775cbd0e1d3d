#include "Tavlo/Sources/Core/SessionManager/SessionCounter.hpp"

#include "Platform/Runtime/Sandbox.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavlo::Tavlo {

namespace {
constexpr char kMagic[8] = {'Z', 'T', 'S', 'C', 'N', 'T', '0', '1'};
constexpr std::size_t kIdLength = 36;
} // namespace

// The file's layout: a mark, the session's identifier as text, its seconds.
// The seconds are one aligned 8-byte store, so a reader never sees half of one.
struct SessionCounter::Page {
    char magic[8];
    char session[40];
    std::atomic<double> seconds;
};
static_assert(sizeof(std::atomic<double>) == sizeof(double) && std::atomic<double>::is_always_lock_free);

std::filesystem::path SessionCounter::defaultPath() {
    return Runtime::Sandbox::applicationSupport() / "Tavlo" / "session-counter";
}

std::shared_ptr<SessionCounter> SessionCounter::mapped(const std::filesystem::path& file) {
    if (Runtime::Sandbox::createPrivateDirectories(file.parent_path())) return nullptr;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    void* memory = MAP_FAILED;
    // A file shorter than the page (new, or cut short) is extended with zeros:
    // it then holds no session.
    struct stat facts {};
    if (::fstat(fd, &facts) == 0 &&
        (facts.st_size >= static_cast<off_t>(sizeof(Page)) || ::ftruncate(fd, sizeof(Page)) == 0))
        memory = ::mmap(nullptr, sizeof(Page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED) return nullptr;
    return std::shared_ptr<SessionCounter>(new SessionCounter(static_cast<Page*>(memory)));
}

SessionCounter::~SessionCounter() { ::munmap(page_, sizeof(Page)); }

void SessionCounter::set(const Foundation::UUID& session, double seconds) {
    const std::string id = session.uuidString();
    if (std::memcmp(page_->magic, kMagic, sizeof kMagic) == 0 && id.size() == kIdLength &&
        std::memcmp(page_->session, id.data(), kIdLength) == 0) {
        page_->seconds.store(seconds, std::memory_order_relaxed);
        return;
    }
    // Another session: its seconds first, then whose they are. A stop in
    // between leaves the earlier session's name over them, and that session
    // was reported ended before this one began.
    page_->seconds.store(seconds, std::memory_order_relaxed);
    std::memset(page_->session, 0, sizeof page_->session);
    std::memcpy(page_->session, id.data(), std::min(id.size(), sizeof page_->session));
    std::memcpy(page_->magic, kMagic, sizeof kMagic);
}

std::optional<double> SessionCounter::seconds(const Foundation::UUID& session) const {
    const std::string id = session.uuidString();
    if (std::memcmp(page_->magic, kMagic, sizeof kMagic) != 0 || id.size() != kIdLength ||
        std::memcmp(page_->session, id.data(), kIdLength) != 0 || page_->session[kIdLength] != 0)
        return std::nullopt;
    const double seconds = page_->seconds.load(std::memory_order_relaxed);
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

void SessionCounter::clear() { std::memset(page_->session, 0, sizeof page_->session); }

} // namespace Tavlo::Tavlo
