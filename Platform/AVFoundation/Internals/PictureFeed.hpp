#pragma once

#include "Platform/AVFoundation/Internals/VideoDecoding.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    // Runs, on the worker thread that ended last, once no feed is alive and
    // every worker has ended: the memory their decoding took is free by
    // then. By default it hands the allocator's free pages back to the
    // system on a utility queue (the decoding leaves most of them free, in
    // its worker's arena), one release at a time. Tests set their own.
    static void setAllStopped(std::function<void()> handler);
    // The default: the release, queued unless one is queued already.
    static void releaseFreeHeapSoon();

private:
    // What the worker shares with the feed. Stopping a feed only tells its
    // worker to stop: the worker ends on its own time (after the picture it is
    // decoding) and the state goes with the last of them, so that no thread
    // that drops a feed (the main thread, for a player item) waits for a decode.
    struct Work;
    std::shared_ptr<Work> work_;
};

} // namespace AVFoundation::PictureFeed
