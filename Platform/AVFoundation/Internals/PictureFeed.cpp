#include "Platform/AVFoundation/Internals/PictureFeed.hpp"

#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Runtime/FreeHeap.hpp"
#include "Platform/Runtime/Log.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace AVFoundation::PictureFeed {

namespace {

// A picture may end this much before its part does (the rest of the part
// still shows it); a part whose pictures stop earlier was cut short.
constexpr double allowedGap = 0.25;
constexpr double nearly = 1e-9;
constexpr std::size_t keptParts = 3;

// Workers may end after the process has begun to exit: what they touch
// then is never destroyed.
std::mutex& feedsMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
// Guarded by feedsMutex: the feeds alive, the workers not yet ended, and
// what runs once none is left.
std::vector<const Feed*>& liveFeeds() {
    static auto* feeds = new std::vector<const Feed*>();
    return *feeds;
}
std::size_t runningWorkers = 0;
std::function<void()>& allStopped() {
    static auto* handler = new std::function<void()>(&Feed::releaseFreeHeapSoon);
    return *handler;
}
std::atomic<bool> releaseQueued{false};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Foundation::Error mediaError(AVErrorCode code, std::string description) {
    return Foundation::Error(AVFoundationErrorDomain, static_cast<long>(code), std::move(description));
}

} // namespace

std::shared_ptr<const std::string> PartCache::find(const std::string& url) {
    std::lock_guard guard(mutex_);
    for (const auto& [address, bytes] : recent_)
        if (address == url) return bytes;
    return nullptr;
}

void PartCache::keep(const std::string& url, std::shared_ptr<const std::string> bytes) {
    std::lock_guard guard(mutex_);
    std::erase_if(recent_, [&](const auto& entry) { return entry.first == url; });
    recent_.emplace_back(url, std::move(bytes));
    if (recent_.size() > keptParts) recent_.erase(recent_.begin());
}

struct Feed::Work {
    Work(std::vector<Part> parts, std::shared_ptr<PartCache> cache, std::function<void(Foundation::Error)> failed)
        : parts_(std::move(parts)), cache_(std::move(cache)), failed_(std::move(failed)) {}

    // A fetch of one part over the URL session, answered on its own.
    struct Answer {
        std::size_t index = 0;
        std::function<void()> cancel;
        std::mutex mutex;
        std::condition_variable done;
        std::optional<tl::expected<std::shared_ptr<const std::string>, Foundation::Error>> result;
    };

    void run();
    // The bytes of part `index`, or the error.
    tl::expected<std::shared_ptr<const std::string>, Foundation::Error> fetch(std::size_t index);
    // Starts the fetch of part `index`, answered on the global queue.
    std::shared_ptr<Answer> request(std::size_t index);
    // Starts fetching part `index` (a stream's next segment) while the one
    // before plays, unless it is kept already: a later fetch of it takes
    // this answer, so that playing on into it waits for no transfer.
    void readAhead(std::size_t index);
    void fail(Foundation::Error error);
    // Whether the feed has stopped: the worker ends at the next of these checks.
    bool stopped() const {
        std::lock_guard guard(mutex_);
        return stopping_;
    }

    const std::vector<Part> parts_;
    const std::shared_ptr<PartCache> cache_;
    std::function<void(Foundation::Error)> failed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<double> wanted_;
    std::optional<double> served_; // the wanted time the picture answers
    std::optional<VideoDecoding::Picture> picture_;
    bool failedAlready_ = false;
    bool stopping_ = false;
    double workSeconds_ = 0;
    // The fetch the worker waits for, and the one read ahead.
    std::shared_ptr<Answer> fetching_, ahead_;
};

Feed::Feed(std::vector<Part> parts, std::shared_ptr<PartCache> cache, std::function<void(Foundation::Error)> failed)
    : work_(std::make_shared<Work>(std::move(parts), std::move(cache), std::move(failed))) {
    {
        std::lock_guard guard(feedsMutex());
        ++runningWorkers;
        liveFeeds().push_back(this);
    }
    auto worker = [work = work_]() mutable {
        work->run();
        // The decoder went with run(), the state goes with its last holder:
        // once it is gone here, nothing of this feed's decoding is left.
        work.reset();
        std::function<void()> stopped;
        {
            std::lock_guard guard(feedsMutex());
            if (--runningWorkers == 0 && liveFeeds().empty()) stopped = allStopped();
        }
        if (stopped) stopped();
    };
    try {
        std::thread(std::move(worker)).detach();
    } catch (...) {
        std::lock_guard guard(feedsMutex());
        --runningWorkers;
        std::erase(liveFeeds(), this);
        throw;
    }
}

bool Feed::allSettled() {
    std::lock_guard guard(feedsMutex());
    for (const Feed* feed : liveFeeds())
        if (!feed->settled()) return false;
    return true;
}

Feed::~Feed() {
    {
        std::lock_guard guard(feedsMutex());
        std::erase(liveFeeds(), this);
    }
    std::shared_ptr<Work::Answer> fetching, ahead;
    {
        std::lock_guard guard(work_->mutex_);
        work_->stopping_ = true;
        fetching = std::exchange(work_->fetching_, nullptr);
        ahead = std::exchange(work_->ahead_, nullptr);
    }
    for (const auto& answer : {fetching, ahead})
        if (answer) answer->cancel();
    work_->wake_.notify_all();
}

void Feed::setAllStopped(std::function<void()> handler) {
    std::lock_guard guard(feedsMutex());
    allStopped() = std::move(handler);
}

void Feed::releaseFreeHeapSoon() {
    if (releaseQueued.exchange(true)) return;
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::utility).async([] {
        // Memory freed from here on calls for another release.
        releaseQueued = false;
        Runtime::Log::write(Runtime::Log::Level::info, "AVFoundation", "PictureFeed",
                            "The pictures' decoding stopped: the free heap went back to the system " +
                                Runtime::FreeHeap::release().summary());
    });
}

void Feed::want(double seconds) {
    {
        std::lock_guard guard(work_->mutex_);
        if (work_->wanted_ == seconds) return;
        work_->wanted_ = seconds;
    }
    work_->wake_.notify_all();
}

std::optional<VideoDecoding::Picture> Feed::picture() const {
    std::lock_guard guard(work_->mutex_);
    return work_->failedAlready_ ? std::nullopt : work_->picture_;
}

bool Feed::settled() const {
    std::lock_guard guard(work_->mutex_);
    return work_->failedAlready_ || (work_->wanted_ && work_->served_ == work_->wanted_);
}

double Feed::workSeconds() const {
    std::lock_guard guard(work_->mutex_);
    return work_->workSeconds_;
}

void Feed::Work::fail(Foundation::Error error) {
    std::function<void(Foundation::Error)> failed;
    {
        std::lock_guard guard(mutex_);
        if (failedAlready_) return;
        failedAlready_ = true;
        picture_.reset();
        failed = std::move(failed_);
    }
    if (failed) Dispatch::DispatchQueue::main().async([failed, error] { failed(error); });
}

std::shared_ptr<Feed::Work::Answer> Feed::Work::request(std::size_t index) {
    const Foundation::URL& url = parts_[index].url;
    const std::string address = url.absoluteString();
    auto answer = std::make_shared<Answer>();
    answer->index = index;
    auto task = Foundation::URLSession::shared()->dataTask(
        Foundation::URLRequest(url),
        [answer, address](std::optional<Foundation::Data> data, std::optional<Foundation::HTTPURLResponse> response,
                          std::optional<Foundation::Error> error) {
            tl::expected<std::shared_ptr<const std::string>, Foundation::Error> result;
            const int status = response ? response->statusCode() : 0;
            if (error) result = tl::unexpected(*error);
            else if (status < 200 || status > 299)
                result = tl::unexpected(mediaError(AVErrorCode::unknown, "The media server answered " +
                                                                             std::to_string(status) + " for " + address));
            else result = std::make_shared<const std::string>(data ? data->toString() : std::string());
            std::lock_guard guard(answer->mutex);
            answer->result = std::move(result);
            answer->done.notify_all();
        },
        Dispatch::DispatchQueue::global());
    answer->cancel = [task] { task->cancel(); };
    task->resume();
    return answer;
}

void Feed::Work::readAhead(std::size_t index) {
    if (index >= parts_.size() || parts_[index].url.isFileURL()) return;
    if (cache_ && cache_->find(parts_[index].url.absoluteString())) return;
    {
        std::lock_guard guard(mutex_);
        if (stopping_ || (ahead_ && ahead_->index == index)) return;
    }
    // Started outside the lock: a stopping feed cancels what it finds there.
    auto answer = request(index);
    std::shared_ptr<Answer> replaced;
    {
        std::lock_guard guard(mutex_);
        replaced = std::exchange(ahead_, answer);
        if (!stopping_) answer = nullptr;
    }
    if (replaced) replaced->cancel();
    if (answer) answer->cancel();
}

tl::expected<std::shared_ptr<const std::string>, Foundation::Error> Feed::Work::fetch(std::size_t index) {
    const Foundation::URL& url = parts_[index].url;
    if (url.isFileURL()) {
        std::ifstream in(url.path(), std::ios::binary);
        std::ostringstream bytes;
        if (!in || !(bytes << in.rdbuf()))
            return tl::unexpected(mediaError(AVErrorCode::unknown, "The movie " + url.path() + " cannot be read"));
        return std::make_shared<const std::string>(bytes.str());
    }
    const std::string address = url.absoluteString();
    if (cache_)
        if (auto kept = cache_->find(address)) return kept;
    // The part read ahead, when it is this one; else a request of its own.
    std::shared_ptr<Answer> answer;
    {
        std::lock_guard guard(mutex_);
        if (stopping_) return tl::unexpected(mediaError(AVErrorCode::unknown, "stopped"));
        if (ahead_ && ahead_->index == index) answer = std::exchange(ahead_, nullptr);
    }
    if (answer) {
        // A read ahead that failed is asked again now.
        bool failed = false;
        {
            std::lock_guard guard(answer->mutex);
            failed = answer->result && !*answer->result;
        }
        if (failed) answer = nullptr;
    }
    if (!answer) answer = request(index);
    {
        std::lock_guard guard(mutex_);
        fetching_ = answer;
        if (stopping_) answer->cancel();
    }
    // A stopping feed cancels the task; it does not wait for its answer.
    std::unique_lock lock(answer->mutex);
    while (!answer->done.wait_for(lock, std::chrono::milliseconds(50), [&] { return answer->result.has_value(); }))
        if (stopped()) return tl::unexpected(mediaError(AVErrorCode::unknown, "stopped"));
    {
        std::lock_guard guard(mutex_);
        fetching_ = nullptr;
    }
    if (*answer->result && cache_) cache_->keep(address, **answer->result);
    return std::move(*answer->result);
}

void Feed::Work::run() {
    std::unique_ptr<VideoDecoding::Decoder> decoder;
    std::size_t open = parts_.size();
    std::optional<VideoDecoding::Picture> current, pending;
    bool partEnded = false;
    for (;;) {
        double wanted;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || (!failedAlready_ && wanted_ && wanted_ != served_); });
            if (stopping_) return;
            wanted = *wanted_;
        }
        const double began = threadSeconds();
        std::size_t index = 0;
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].start <= wanted + nearly) index = i;
        const Part& part = parts_[index];
        // A part is read from its start: a new part, or a time before the picture shown.
        if (open != index || (decoder && current && wanted + nearly < current->time)) {
            decoder.reset();
            current.reset();
            pending.reset();
            partEnded = false;
            auto bytes = fetch(index);
            if (stopped()) return;
            if (!bytes) {
                fail(bytes.error());
                continue;
            }
            auto opened = VideoDecoding::Decoder::open(*bytes);
            if (!opened) {
                fail(mediaError(AVErrorCode::decodeFailed,
                                "The media " + part.url.absoluteString() + " cannot be decoded: " + opened.error()));
                continue;
            }
            decoder = std::move(*opened);
            open = index;
            readAhead(index + 1);
        }
        if (!decoder) {
            // Media without pictures shows none.
            std::lock_guard guard(mutex_);
            served_ = wanted;
            continue;
        }
        std::optional<std::string> damage;
        for (;;) {
            if (pending && (!current || pending->time <= wanted + nearly)) current = std::exchange(pending, std::nullopt);
            if (pending || partEnded) break;
            // A seek decodes many pictures: a stopped feed ends between them.
            if (stopped()) return;
            auto next = decoder->next();
            if (!next) {
                damage = next.error();
                break;
            }
            if (!*next) {
                partEnded = true;
                continue;
            }
            pending = std::move(**next);
            pending->time += part.start;
        }
        if (!damage && partEnded && !current) damage = "it holds no picture";
        if (!damage && partEnded && part.seconds > 0 && wanted < part.start + part.seconds &&
            current->time + allowedGap < wanted)
            damage = "its pictures stop before its end";
        if (damage) {
            fail(mediaError(AVErrorCode::decodeFailed,
                            "The media " + part.url.absoluteString() + " cannot be decoded: " + *damage));
            continue;
        }
        bool changed;
        {
            std::lock_guard guard(mutex_);
            changed = !picture_ || picture_->pixels != current->pixels;
            picture_ = current;
            served_ = wanted;
            workSeconds_ += threadSeconds() - began;
        }
        // The screen is drawn again after main-queue work.
        if (changed) Dispatch::DispatchQueue::main().async([] {});
    }
}

} // namespace AVFoundation::PictureFeed
