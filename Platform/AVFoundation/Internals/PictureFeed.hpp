#pragma once

#include "Platform/AVFoundation/Internals/VideoDecoding.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The pictures of one player item: a worker thread fetches the media's parts
// (a stream's segments over the URL session, or a file), decodes them and
// keeps the picture due at the time the item last asked for.
namespace AVFoundation::PictureFeed {

// One part of the media: its address, where it starts in the media and how
// long it lasts (0: as long as its pictures go).
struct Part {
    Foundation::URL url;
    double start = 0;
    double seconds = 0;
};

// Fetched parts kept for the feeds of one asset (a looping item's copies
// start again from the same bytes): the most recent few.
class PartCache {
public:
    std::shared_ptr<const std::string> find(const std::string& url);
    void keep(const std::string& url, std::shared_ptr<const std::string> bytes);

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> recent_;
};

class Feed {
public:
    // `failed` runs on the main queue once, when a part cannot be fetched or
    // decoded; the feed then shows nothing.
    Feed(std::vector<Part> parts, std::shared_ptr<PartCache> cache, std::function<void(Foundation::Error)> failed);
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // Asks for the picture due at `seconds` into the media.
    void want(double seconds);
    // The picture due at the time last asked for, once decoded (until then
    // the one before it); none before the first or after a failure. Its
    // time is in the media's time.
    std::optional<VideoDecoding::Picture> picture() const;
    // Whether the picture due at the time last asked for is there, or the
    // feed failed.
    bool settled() const;
    // The CPU time the worker has spent, in seconds.
    double workSeconds() const;
    // Whether every feed alive is settled.
    static bool allSettled();
    // Runs, on the thread that stopped it, once the last feed alive has
    // stopped and its worker has ended: the memory its decoding took is free
    // by then. By default it hands the allocator's free pages back to the
    // system on a utility queue (the decoding leaves most of them free, in
    // its worker's arena), one release at a time. Tests set their own.
    static void setAllStopped(std::function<void()> handler);
    // The default: the release, queued unless one is queued already.
    static void releaseFreeHeapSoon();

private:
    void run();
    // The bytes of part `index`, or the error.
    tl::expected<std::shared_ptr<const std::string>, Foundation::Error> fetch(std::size_t index);
    void fail(Foundation::Error error);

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
    std::function<void()> cancelFetch_;
    std::thread worker_;
};

} // namespace AVFoundation::PictureFeed
