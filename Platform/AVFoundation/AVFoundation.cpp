/*
 * Simulates media playback: assets load facts about a URL, items hold a time and a picture feed,
 * and players move their items as a clock advances. Facts recorded by URL in tables under
 * registryMutex take precedence over what an asset fetches. A clock step enters at
 * AVPlayer::advanceClock, moves the current item, fires periodic observers and decides what
 * happens at the end. Layers then ask the item's feed for the picture due at that time. Locks are
 * released before observers, callbacks or other objects' locking methods are called, and changes
 * must keep to that.
 */
#include "Platform/AVFoundation/AVFoundation.hpp"

#include "Platform/AVFoundation/AVAudioPlayer.hpp"
#include "Platform/AVFoundation/Internals/MovieHeader.hpp"
#include "Platform/AVFoundation/Internals/PictureFeed.hpp"
#include "Platform/AVFoundation/Internals/StreamLoading.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Drawing/PictureSettling.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>

namespace AVFoundation {

namespace {

std::mutex registryMutex;
std::map<std::string, CMTime>& durations() {
    static std::map<std::string, CMTime> table;
    return table;
}
std::map<std::string, UIKit::CGSize>& naturalSizes() {
    static std::map<std::string, UIKit::CGSize> table;
    return table;
}
std::map<std::string, Foundation::Date>& startDates() {
    static std::map<std::string, Foundation::Date> table;
    return table;
}
// Weak pointers, so the list does not keep a player alive. Walkers first copy strong pointers
// under registryMutex and then work on the copy with the lock released.
std::vector<std::weak_ptr<AVPlayer>>& players() {
    static std::vector<std::weak_ptr<AVPlayer>> list;
    return list;
}

// What the engine driver set up, by URL.
struct Misbehaviour {
    std::optional<Foundation::Error> failure;
    double loadDelay = 0;
    bool stalled = false;
};
std::map<std::string, Misbehaviour>& misbehaviours() {
    static std::map<std::string, Misbehaviour> table;
    return table;
}
// Returns a copy, so the caller can use it after the lock is gone. A URL that was never set up
// gives the defaults: no failure, no delay, not stalled.
Misbehaviour misbehaviourOf(const Foundation::URL& url) {
    std::lock_guard guard(registryMutex);
    auto found = misbehaviours().find(url.absoluteString());
    return found == misbehaviours().end() ? Misbehaviour{} : found->second;
}
// Zero means that no observer is installed on the main clock.
std::size_t clockObserver = 0;

// An empty result means nothing was recorded, which differs from a recorded time that is itself
// invalid.
std::optional<CMTime> recordedDuration(const Foundation::URL& url) {
    std::lock_guard guard(registryMutex);
    auto found = durations().find(url.absoluteString());
    if (found == durations().end()) return std::nullopt;
    return found->second;
}

bool isRemote(const Foundation::URL& url) {
    std::string scheme = url.scheme().value_or("");
    // Schemes are compared in lower case, so "HTTPS" counts as remote. The cast to unsigned char
    // is needed because tolower is undefined for negative char values.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

CMTime finer(std::int64_t (*op)(std::int64_t, std::int64_t), const CMTime& a, const CMTime& b) {
    // An invalid operand or a zero timescale makes the result invalid; the zero check also keeps
    // the division below defined.
    if (!a.isValid() || !b.isValid() || a.timescale == 0 || b.timescale == 0) return CMTime::invalid();
    // Both times exactly on their least common timescale when it fits, else
    // rounded to the finer of the two.
    std::int64_t common = std::lcm(static_cast<std::int64_t>(a.timescale), static_cast<std::int64_t>(b.timescale));
    // For 1/2 + 1/3 the common scale is 6, so the values become 3 and 2 and the sum is 5/6, with
    // no rounding. A common scale above INT32_MAX does not fit the timescale field, hence the
    // fallback.
    std::int32_t scale = common <= INT32_MAX ? static_cast<std::int32_t>(common) : std::max(a.timescale, b.timescale);
    auto at = [scale](const CMTime& t) {
        return static_cast<std::int64_t>(std::llround(static_cast<long double>(t.value) * scale / t.timescale));
    };
    return CMTime::make(op(at(a), at(b)), scale);
}

} // namespace

std::strong_ordering operator<=>(const CMTime& a, const CMTime& b) {
    // Two invalid times compare equal, and an invalid time sorts after a valid one. Callers that
    // clamp against a duration therefore test its validity themselves.
    if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid() == 0 ? std::strong_ordering::equal
                                                                               : (a.isValid() ? std::strong_ordering::less
                                                                                              : std::strong_ordering::greater);
    // Fractions are compared by cross-multiplying, which needs no division or rounding: 300/600
    // against 1/2 compares 600 with 600. The 128-bit products leave room for large values that
    // would overflow 64 bits.
    return static_cast<__int128>(a.value) * b.timescale <=> static_cast<__int128>(b.value) * a.timescale;
}

CMTime operator+(const CMTime& a, const CMTime& b) {
    return finer([](std::int64_t x, std::int64_t y) { return x + y; }, a, b);
}

CMTime operator-(const CMTime& a, const CMTime& b) {
    return finer([](std::int64_t x, std::int64_t y) { return x - y; }, a, b);
}

namespace AVEngineDriver {

void failAsset(const Foundation::URL& url, Foundation::Error error) {
    std::lock_guard guard(registryMutex);
    // Indexing creates the entry on first use and touches one field, so a failure, a delay and a
    // stall can be set up for the same URL in any order.
    misbehaviours()[url.absoluteString()].failure = std::move(error);
}

void setLoadDelay(const Foundation::URL& url, double seconds) {
    std::lock_guard guard(registryMutex);
    misbehaviours()[url.absoluteString()].loadDelay = seconds;
}

void setStalled(const Foundation::URL& url, bool stalled) {
    {
        std::lock_guard guard(registryMutex);
        misbehaviours()[url.absoluteString()].stalled = stalled;
    }
    // Items of the URL that are already playing change their keep-up.
    std::vector<std::shared_ptr<AVPlayer>> live;
    {
        std::lock_guard guard(registryMutex);
        for (const auto& weak : players())
            if (auto player = weak.lock()) live.push_back(player);
    }
    // Runs without registryMutex: setting the observable can reach observers, and code they call
    // may need that lock again. Items not ready yet are skipped here, because finishLoading reads
    // the stall flag when they become ready.
    for (const auto& player : live) {
        std::vector<std::shared_ptr<AVPlayerItem>> items;
        // In a queue the waiting items are updated too, not just the current one.
        if (auto queue = std::dynamic_pointer_cast<AVQueuePlayer>(player)) items = queue->items();
        else items.push_back(player->currentItem());
        for (const auto& item : items)
            if (item && item->asset()->url().absoluteString() == url.absoluteString() &&
                item->status() == AVPlayerItemStatus::readyToPlay)
                item->playbackLikelyToKeepUpObservable().set(!stalled);
    }
}

void followMainClock(bool follow) {
    // Asking twice to follow installs one observer, so a step is not counted double.
    if (follow && !clockObserver)
        clockObserver = Dispatch::MainClock::addAdvanceObserver([](double seconds) {
            AVPlayer::advanceClock(seconds);
            AVAudioPlayer::advanceClock(seconds);
        });
    else if (!follow && clockObserver)
        Dispatch::MainClock::removeAdvanceObserver(std::exchange(clockObserver, 0));
}

namespace {
// The real-time clock: its current run (a new run or a stop ends the others),
// and whether it rests because nothing was moving at its last tick.
struct RealTimeClock {
    std::mutex mutex;
    std::uint64_t run = 0;
    bool following = false;
    bool resting = false;
    double tick = 0.1;
    double rate = 1;
};
// Lock order matters: the clock's mutex is taken first, then registryMutex, then a player's own
// mutex while looking for movement. Code holding either of the latter must not call clockNeeded.
RealTimeClock& realTimeClock() {
    static RealTimeClock clock;
    return clock;
}

// Whether a player plays (its rate is not 0).
bool aPlayerPlays() {
    std::vector<std::shared_ptr<AVPlayer>> live;
    {
        std::lock_guard guard(registryMutex);
        for (const auto& weak : players())
            if (auto player = weak.lock()) live.push_back(player);
    }
    // The rates are read after registryMutex is released, since rate() takes the player's own
    // lock.
    for (const auto& player : live)
        if (player->rate() != 0) return true;
    return false;
}

// Whether a player plays or an audio player plays or fades.
bool anythingMoves() { return aPlayerPlays() || AVAudioPlayer::anyMoving(); }

// While a player plays, the clock ticks once a screen frame, so that the
// picture due changes as soon as the next one is due; sounds alone need
// only the clock's own tick.
constexpr double frameTick = 1.0 / 60;

// Queues one tick on the main queue, and the tick queues its successor. `run` ties the chain to
// the followRealTime call that began it, and `last` is when time was last counted.
void realTimeTick(std::uint64_t run, double tick, double rate, std::chrono::steady_clock::time_point last) {
    auto main = Dispatch::DispatchQueue::main();
    // Chosen anew for each tick: with a tick of 0.1, a playing player shortens the wait to about
    // 0.0167 seconds, and a pause brings it back to 0.1.
    const double wait = aPlayerPlays() ? std::min(tick, frameTick) : tick;
    main.asyncAfter(Dispatch::DispatchTime::now() + wait, [run, tick, rate, last] {
        {
            std::lock_guard guard(realTimeClock().mutex);
            // A tick queued for an earlier run ends here, so a restart does not leave two chains
            // advancing the players.
            if (realTimeClock().run != run) return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!Dispatch::MainClock::isManual()) {
            // Measures the time that really passed instead of trusting the wait: a tick that
            // arrives after 0.13 seconds at rate 2 advances the players by 0.26. In manual mode
            // nothing advances, yet `now` is still handed on, so that time is dropped and not made
            // up later.
            const double seconds = std::chrono::duration<double>(now - last).count() * rate;
            AVPlayer::advanceClock(seconds);
            AVAudioPlayer::advanceClock(seconds);
        }
        {
            // With nothing to move the clock rests, so that an idle app is not
            // woken ten times a second; a player that starts moving wakes it.
            // Checked under the clock's lock: a start either is seen here or
            // finds the clock resting.
            auto& clock = realTimeClock();
            std::lock_guard guard(clock.mutex);
            // Checked again because advancing the players can run code that restarts or stops the
            // clock. The advance itself stays outside this lock, as a player started from there
            // calls clockNeeded, which takes it.
            if (clock.run != run) return;
            if (!anythingMoves()) {
                clock.resting = true;
                return;
            }
        }
        realTimeTick(run, tick, rate, now);
    });
}
} // namespace

void followRealTime(bool follow, double tick, double rate) {
    // A rate that is zero, negative, infinite or not a number falls back to real speed.
    if (!std::isfinite(rate) || rate <= 0) rate = 1;
    auto& clock = realTimeClock();
    std::lock_guard guard(clock.mutex);
    // Raising the number is what ends the previous chain, also when this call only stops the
    // clock; its pending tick sees the mismatch and returns.
    const std::uint64_t run = ++clock.run;
    clock.following = follow && tick > 0;
    clock.resting = false;
    clock.tick = tick;
    clock.rate = rate;
    if (clock.following) realTimeTick(run, tick, rate, std::chrono::steady_clock::now());
}

void clockNeeded() {
    auto& clock = realTimeClock();
    std::lock_guard guard(clock.mutex);
    // Does nothing while a tick is already pending; starting another would double the speed.
    if (!clock.following || !clock.resting) return;
    clock.resting = false;
    // The time it rested moved nothing: it counts from now.
    realTimeTick(clock.run, clock.tick, clock.rate, std::chrono::steady_clock::now());
}

bool realTimeClockResting() {
    auto& clock = realTimeClock();
    std::lock_guard guard(clock.mutex);
    return clock.resting;
}

void reset() {
    // Clears failures, delays and stalls. Recorded durations, sizes, start dates and the list of
    // players stay.
    std::lock_guard guard(registryMutex);
    misbehaviours().clear();
}

} // namespace AVEngineDriver

// Marks the keys as loading, then finishes them by one of three ways: a network fetch, a replay of
// what an earlier fetch gave, or the recorded outcome. A failure set by the driver comes before
// them all, and a recorded duration spares a remote URL the network.
void AVURLAsset::loadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion) {
    auto behaviour = misbehaviourOf(url_);
    // The callbacks hold the shared load state and not the asset, so they remain valid if the
    // asset is destroyed before they run.
    auto load = load_;
    {
        std::lock_guard guard(load->mutex);
        for (const auto& key : keys) load->statuses[key] = Status::loading;
    }
    auto finish = [load, keys, completion = std::move(completion)](std::optional<Foundation::Error> failure) {
        {
            std::lock_guard guard(load->mutex);
            // After cancelLoading the statuses are left alone and the completion is not called.
            if (load->cancelled) return;
            for (const auto& key : keys) load->statuses[key] = failure ? Status::failed : Status::loaded;
            if (failure) load->error = std::move(failure);
        }
        // Called after the lock is let go, because completions usually ask for statusOfValue,
        // which takes the same lock.
        if (completion) completion();
    };
    auto main = Dispatch::DispatchQueue::main();
    if (!behaviour.failure && isRemote(url_) && !recordedDuration(url_)) {
        std::optional<Foundation::Error> earlier;
        bool fetched;
        {
            std::lock_guard guard(load->mutex);
            fetched = load->fetched;
            earlier = load->error;
        }
        if (fetched) {
            // What the asset fetched before answers again.
            main.async([finish, earlier] { finish(earlier); });
            return;
        }
        auto cancel = StreamLoading::fetch(url_, [load, finish](tl::expected<StreamLoading::Facts, Foundation::Error> result) {
            {
                std::lock_guard guard(load->mutex);
                // Clearing this makes isFetching false, which lets advanceClock move an item that
                // was held back by the fetch.
                load->cancelFetch = nullptr;
                load->fetched = true;
                if (result) {
                    load->duration = result->duration;
                    load->naturalSize = result->naturalSize;
                    load->parts = std::make_shared<const std::vector<PictureFeed::Part>>(result->parts);
                }
            }
            // Must come after the block above: finish locks the same mutex, and the facts have to
            // be stored before a completion reads them.
            finish(result ? std::nullopt : std::optional(result.error()));
        });
        std::lock_guard guard(load->mutex);
        // The fetch may have answered before this line. Storing the canceller then would make the
        // asset look as if it were fetching for good.
        if (!load->fetched) load->cancelFetch = std::move(cancel);
        return;
    }
    // A movie file on disk tells its length in its header.
    if (!behaviour.failure && url_.isFileURL() && !recordedDuration(url_))
        if (auto length = MovieHeader::fileDuration(url_.path())) {
            // A file whose header gives no length still loads; its duration just stays invalid,
            // and the item then plays without an end.
            std::lock_guard guard(load->mutex);
            load->fetched = true;
            load->duration = *length;
        }
    auto recorded = [finish, failure = behaviour.failure] { finish(failure); };
    // Even without a delay the outcome goes through the main queue, so the completion does not run
    // inside this call and the caller can finish setting itself up.
    if (behaviour.loadDelay > 0) main.asyncAfter(Dispatch::DispatchTime::now() + behaviour.loadDelay, recorded);
    else main.async(recorded);
}

std::shared_ptr<const std::vector<PictureFeed::Part>> AVURLAsset::pictureParts() const {
    // A movie file on disk is its own part; a stream's parts come from its
    // playlist. Media known only by what was recorded for it has no pictures.
    if (url_.isFileURL()) {
        std::error_code error;
        // The overload with an error code does not throw; a missing file or a directory simply
        // yields no parts.
        if (!std::filesystem::is_regular_file(url_.path(), error)) return nullptr;
        return std::make_shared<const std::vector<PictureFeed::Part>>(1, PictureFeed::Part{url_, 0, 0});
    }
    // Null until a fetch has delivered its parts. The vector is const and shared, so the caller
    // may go on using it after the lock is released.
    std::lock_guard guard(load_->mutex);
    return load_->parts;
}

bool AVURLAsset::isFetching() const {
    std::lock_guard guard(load_->mutex);
    return load_->cancelFetch != nullptr;
}

AVURLAsset::Status AVURLAsset::statusOfValue(const std::string& key, std::optional<Foundation::Error>* error) const {
    std::lock_guard guard(load_->mutex);
    auto found = load_->statuses.find(key);
    auto status = found == load_->statuses.end() ? Status::unknown : found->second;
    // The caller's variable is overwritten in every case, and cleared unless the value failed, so
    // an old error does not linger in it.
    if (error) *error = status == Status::failed ? load_->error : std::nullopt;
    return status;
}

void AVURLAsset::cancelLoading() {
    std::function<void()> cancelFetch;
    {
        std::lock_guard guard(load_->mutex);
        load_->cancelled = true;
        // Values already loaded or failed keep their status; only those still under way become
        // cancelled.
        for (auto& [key, status] : load_->statuses)
            if (status == Status::loading) status = Status::cancelled;
        cancelFetch = std::exchange(load_->cancelFetch, nullptr);
    }
    // Run without the lock, as the canceller belongs to the loader and this code cannot rule out
    // that it leads back into the load state.
    if (cancelFetch) cancelFetch();
}

bool AVURLAsset::isPlayable() const { return statusOfValue("playable") == Status::loaded; }

AVPlayerItem::AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {
    // Items live on the main thread, where the load finishes: the flag says
    // whether this item is still there.
    auto alive = alive_;
    // Loading begins with the item itself. The callback captures a raw `this`, so it must test the
    // shared flag before touching the item; the flag outlives the item because the callback owns a
    // share of it.
    asset_->loadValuesAsynchronously({"duration", "playable"}, [this, alive] {
        if (*alive) finishLoading();
    });
}

AVPlayerItem::~AVPlayerItem() { *alive_ = false; }

std::shared_ptr<AVPlayerItem> AVPlayerItem::copy() const {
    // The asset keeps what it loaded: the copy knows the duration at once and
    // fetches nothing again.
    return std::make_shared<AVPlayerItem>(asset_);
}

std::optional<Foundation::Error> AVPlayerItem::error() const {
    std::lock_guard guard(mutex_);
    return error_;
}

namespace {
// Screenshots wait for the pictures due.
[[maybe_unused]] const bool screenshotsWaitForPictures = [] {
    // This initialiser is run for its side effect at start-up; the value of the constant carries
    // no meaning.
    UIKit::PictureSettling::setCheck(&PictureFeed::Feed::allSettled);
    return true;
}();
} // namespace

// Creates the feed on first demand and returns the same one until releasePictures drops it. Null
// means there is nothing to show: the item is not ready or its asset has no parts.
std::shared_ptr<PictureFeed::Feed> AVPlayerItem::pictureFeed() {
    std::uint64_t run = 0;
    {
        std::lock_guard guard(mutex_);
        if (feed_) return feed_;
        // Numbers this attempt. releasePictures raises the number as well, so an error from a feed
        // that was let go no longer matches.
        run = ++feedRun_;
    }
    if (status() != AVPlayerItemStatus::readyToPlay) return nullptr;
    auto parts = asset_->pictureParts();
    if (!parts || parts->empty()) return nullptr;
    auto alive = alive_;
    auto feed =
        std::make_shared<PictureFeed::Feed>(*parts, asset_->partCache_, [this, alive, run](Foundation::Error error) {
            if (!*alive) return;
            {
                std::lock_guard guard(mutex_);
                // Without this test a late error from a released feed would mark a healthy item as
                // failed.
                if (feedRun_ != run) return;
            }
            failPlaying(std::move(error));
        });
    std::lock_guard guard(mutex_);
    feed_ = feed;
    // Asked at once for the item's present time, so a feed made after a seek does not begin at
    // zero.
    feed_->want(current_.seconds());
    return feed_;
}

void AVPlayerItem::releasePictures() {
    // Declared before the guard: the feed goes after the lock is let go.
    std::shared_ptr<PictureFeed::Feed> released;
    std::lock_guard guard(mutex_);
    released = std::move(feed_);
    ++feedRun_;
}

void AVPlayerItem::failPlaying(Foundation::Error error) {
    {
        std::lock_guard guard(mutex_);
        // Stored before the status changes, and with the lock released in between: an observer
        // told of the failure can call error() and finds it there.
        error_ = std::move(error);
    }
    keepUp_.set(false);
    status_.set(AVPlayerItemStatus::failed);
}

void AVPlayerItem::finishLoading() {
    std::optional<Foundation::Error> error;
    if (asset_->statusOfValue("playable", &error) == AVURLAsset::Status::failed) {
        {
            std::lock_guard guard(mutex_);
            error_ = error;
        }
        status_.set(AVPlayerItemStatus::failed);
        return;
    }
    // Set before the status, so an observer told that the item is ready already reads the right
    // keep-up value.
    keepUp_.set(!misbehaviourOf(asset_->url()).stalled);
    status_.set(AVPlayerItemStatus::readyToPlay);
}

CMTime CMTime::seconds(double seconds, std::int32_t timescale) {
    // Rounds to the nearest unit of the timescale: 1.5 seconds at 600 becomes the value 900.
    return {static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale, validFlag};
}

bool operator==(const CMTime& a, const CMTime& b) {
    // An invalid time equals another invalid one, whatever their values, and no valid one.
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    return static_cast<__int128>(a.value) * b.timescale == static_cast<__int128>(b.value) * a.timescale;
}

AVURLAsset::AVURLAsset(Foundation::URL url)
    : url_(std::move(url)), partCache_(std::make_shared<PictureFeed::PartCache>()) {}

CMTime AVURLAsset::duration() const {
    // The recorded duration wins even after a fetch has found another. With neither, the result is
    // invalid and playback has no end.
    if (auto recorded = recordedDuration(url_)) return *recorded;
    std::lock_guard guard(load_->mutex);
    return load_->fetched ? load_->duration : CMTime::invalid();
}

void AVURLAsset::setDuration(const Foundation::URL& url, CMTime duration) {
    std::lock_guard guard(registryMutex);
    durations()[url.absoluteString()] = duration;
}

UIKit::CGSize AVURLAsset::naturalSize() const {
    {
        std::lock_guard guard(registryMutex);
        auto found = naturalSizes().find(url_.absoluteString());
        if (found != naturalSizes().end()) return found->second;
    }
    std::lock_guard guard(load_->mutex);
    return load_->fetched ? load_->naturalSize : UIKit::CGSize();
}

void AVURLAsset::setNaturalSize(const Foundation::URL& url, UIKit::CGSize size) {
    std::lock_guard guard(registryMutex);
    naturalSizes().insert_or_assign(url.absoluteString(), size);
}

UIKit::CGSize AVPlayerItem::presentationSize() const {
    // Stays empty until the item is ready, even if a size was recorded for the URL beforehand.
    return status() == AVPlayerItemStatus::readyToPlay ? asset_->naturalSize() : UIKit::CGSize();
}

namespace {
// The part of `box` a picture of size `picture` covers under `gravity`.
UIKit::CGRect fitted(UIKit::CGSize picture, UIKit::CGSize box, AVLayerVideoGravity gravity) {
    // Guards the divisions below; an unknown picture size gives an empty rectangle.
    if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0) return UIKit::CGRect::zero();
    if (gravity == AVLayerVideoGravity::resize) return {0, 0, box.width, box.height};
    UIKit::CGFloat wide = box.width / picture.width, tall = box.height / picture.height;
    // For 1920 by 1080 in 400 by 400 the ratios are about 0.208 and 0.370. The smaller gives 400
    // by 225 at y 87.5, with bands above and below; the larger gives about 711 by 400 at x -155.6,
    // which overhangs the sides.
    UIKit::CGFloat scale = gravity == AVLayerVideoGravity::resizeAspect ? std::min(wide, tall) : std::max(wide, tall);
    UIKit::CGSize shown{picture.width * scale, picture.height * scale};
    return {(box.width - shown.width) / 2, (box.height - shown.height) / 2, shown.width, shown.height};
}

// The current item's feed, asked for the picture at the item's time.
std::shared_ptr<PictureFeed::Feed> feedAtItsTime(const std::shared_ptr<AVPlayerItem>& item,
                                                 const std::function<std::shared_ptr<PictureFeed::Feed>()>& feedOf) {
    if (!item) return nullptr;
    auto feed = feedOf();
    // Asking for a picture is also what drives the feed: the layer's getters pass the current time
    // on here, so the feed follows playback without a timer of its own.
    if (feed) feed->want(item->currentTime().seconds());
    return feed;
}
} // namespace

UIKit::CGRect AVPlayerLayer::videoRect() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    UIKit::CGSize picture = item ? item->presentationSize() : UIKit::CGSize();
    return fitted(picture, UIKit::CALayer::frame.size, gravity_);
}

std::optional<UIKit::CALayer::Picture> AVPlayerLayer::picture() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    auto feed = feedAtItsTime(item, [&] { return item->pictureFeed(); });
    auto decoded = feed ? feed->picture() : std::nullopt;
    if (!decoded) return std::nullopt;
    // The next item's feed is created only once the current picture has arrived, so preparing the
    // next one does not compete with the picture due now. It makes the change of item start with a
    // picture under way.
    if (feed->settled())
        if (auto upcoming = player_->upcomingItem()) upcoming->pictureFeed();
    // A movie file says its picture size only in its pictures.
    UIKit::CGSize size = item->presentationSize();
    if (size.width <= 0 || size.height <= 0) size = UIKit::CGSize(decoded->width, decoded->height);
    Picture shown;
    shown.width = decoded->width;
    shown.height = decoded->height;
    shown.pixels = decoded->pixels;
    shown.rect = fitted(size, UIKit::CALayer::frame.size, gravity_);
    return shown;
}

CMTime AVPlayerLayer::pictureTime() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    auto feed = feedAtItsTime(item, [&] { return item->pictureFeed(); });
    auto decoded = feed ? feed->picture() : std::nullopt;
    // This is the time of the decoded picture itself, which can lag behind the item's time while
    // the feed is still working.
    return decoded ? CMTime::seconds(decoded->time, 1'000'000) : CMTime::invalid();
}

bool AVPlayerLayer::isPictureCurrent() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    // With no item, or one that is not ready, there is no picture to wait for, so the answer is
    // true and a waiting caller is not held up.
    if (!item || item->status() != AVPlayerItemStatus::readyToPlay) return true;
    auto feed = feedAtItsTime(item, [&] { return item->pictureFeed(); });
    return !feed || feed->settled();
}

double AVPlayerLayer::decodingSeconds() const {
    auto item = player_ ? player_->currentItem() : nullptr;
    auto feed = item ? item->pictureFeed() : nullptr;
    return feed ? feed->workSeconds() : 0;
}

std::optional<Foundation::Date> AVURLAsset::startDate() const {
    std::lock_guard guard(registryMutex);
    auto found = startDates().find(url_.absoluteString());
    if (found == startDates().end()) return std::nullopt;
    return found->second;
}

void AVURLAsset::setStartDate(const Foundation::URL& url, Foundation::Date date) {
    std::lock_guard guard(registryMutex);
    startDates().insert_or_assign(url.absoluteString(), date);
}

std::optional<Foundation::Date> AVPlayerItem::currentDate() const {
    auto start = asset_->startDate();
    if (!start) return std::nullopt;
    // An item at 12.5 seconds whose asset starts at noon shows 12.5 seconds past noon.
    return *start + currentTime().seconds();
}

CMTime AVPlayerItem::currentTime() const {
    std::lock_guard guard(mutex_);
    return current_;
}

// Sets the time as given. Clamping to the duration is left to the callers, and clock steps pass
// through here too.
void AVPlayerItem::seek(CMTime time) {
    std::shared_ptr<PictureFeed::Feed> feed;
    {
        std::lock_guard guard(mutex_);
        current_ = time;
        feed = feed_;
    }
    // The worker starts on the picture at once, before the screen asks.
    if (feed) feed->want(time.seconds());
}

AVPlayer::AVPlayer(std::shared_ptr<AVPlayerItem> item) {
    if (item) items_.push_back(std::move(item));
    itemsChanged();
}

// Publishes whatever is now at the front. Call it after each change of items_ and with mutex_
// released, since currentItem() takes that lock.
void AVPlayer::itemsChanged() { currentItem_.set(currentItem()); }

// Frees the pictures of items that left the queue. Items found in the queue again are passed over,
// so replacing the current item with itself keeps its feed.
void AVPlayer::itemsLeft(const std::vector<std::shared_ptr<AVPlayerItem>>& gone) {
    std::vector<std::shared_ptr<AVPlayerItem>> released;
    {
        std::lock_guard guard(mutex_);
        for (const auto& item : gone)
            if (item && std::find(items_.begin(), items_.end(), item) == items_.end()) released.push_back(item);
    }
    for (const auto& item : released) item->releasePictures();
}

std::shared_ptr<AVPlayerItem> AVPlayer::currentItem() const {
    std::lock_guard guard(mutex_);
    return items_.empty() ? nullptr : items_.front();
}

std::shared_ptr<AVPlayerItem> AVPlayer::upcomingItem() const {
    std::lock_guard guard(mutex_);
    // The second in the queue; the first is the current item.
    return items_.size() < 2 ? nullptr : items_[1];
}

void AVPlayer::replaceCurrentItem(std::shared_ptr<AVPlayerItem> item) {
    std::vector<std::shared_ptr<AVPlayerItem>> gone;
    {
        std::lock_guard guard(mutex_);
        // Only the front is exchanged, and the rest of the queue keeps its order. A null item just
        // removes the front, which makes the next one current.
        if (!items_.empty()) {
            gone.push_back(items_.front());
            items_.erase(items_.begin());
        }
        if (item) items_.insert(items_.begin(), std::move(item));
    }
    itemsChanged();
    itemsLeft(gone);
}

float AVPlayer::rate() const {
    std::lock_guard guard(mutex_);
    return rate_;
}

void AVPlayer::setRate(float rate) {
    {
        std::lock_guard guard(mutex_);
        rate_ = rate;
    }
    // Called after the lock is released, because the clock reads this player's rate on its way.
    // The new rate is already stored, so the clock cannot overlook it and go to rest.
    if (rate != 0) AVEngineDriver::clockNeeded();
}

std::shared_ptr<AVQueuePlayer> AVQueuePlayer::make(std::vector<std::shared_ptr<AVPlayerItem>> items) {
    auto player = make(items.empty() ? nullptr : items.front());
    // The first item goes in through the constructor and the others are appended one by one.
    // insert drops nulls and repeats, so the queue may end up shorter than the list.
    for (std::size_t i = 1; i < items.size(); ++i) player->insert(items[i], nullptr);
    return player;
}

std::shared_ptr<AVQueuePlayer> AVQueuePlayer::make(std::shared_ptr<AVPlayerItem> item) {
    auto player = std::make_shared<AVQueuePlayer>(std::move(item));
    std::lock_guard guard(registryMutex);
    auto& list = players();
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p.expired(); }), list.end());
    // Being in this list is what lets advanceClock move the player.
    list.push_back(player);
    return player;
}

CMTime AVPlayer::currentTime() const {
    auto item = currentItem();
    return item ? item->currentTime() : CMTime::invalid();
}

void AVPlayer::seek(CMTime time, std::function<void(bool)> completion) {
    // Without tolerances the player may land up to a second either side.
    seek(time, CMTime::seconds(1), CMTime::seconds(1), std::move(completion));
}

void AVPlayer::seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion) {
    auto item = currentItem();
    if (item && time.isValid()) {
        // The media has a key frame every whole second: a seek lands on the
        // nearest one within the tolerances, else exactly where asked.
        double wanted = time.seconds();
        // With the default tolerances a seek to 2.4 lands on 2. With both tolerances zero, 2 lies
        // before 2.4 and is refused, so the seek lands on 2.4.
        double key = std::round(wanted);
        double before = toleranceBefore.isValid() ? toleranceBefore.seconds() : 0;
        double after = toleranceAfter.isValid() ? toleranceAfter.seconds() : 0;
        CMTime landing = key >= wanted - before && key <= wanted + after ? CMTime::seconds(key) : time;
        CMTime duration = item->duration();
        // The duration is tested for validity first, since an invalid one must not act as a limit.
        if (duration.isValid() && landing > duration) landing = duration;
        if (landing < CMTime::zero()) landing = CMTime::zero();
        item->seek(landing);
        // Tells each periodic observer once of the landing time, as a jump has no multiples in
        // between to report.
        firePeriodic(0, 0, true);
    }
    if (completion) completion(item != nullptr);
}

void AVPlayer::seek(Foundation::Date date, std::function<void(bool)> completion) {
    bool done = false;
    if (auto item = currentItem()) {
        const auto start = item->asset()->startDate();
        const CMTime duration = item->duration();
        // Without a start date the offset is -1, which the range test below rejects.
        const double offset = start ? date - *start : -1;
        // A date outside the item is refused, not clamped: 30 seconds after the start is reached
        // in a 60 second item, while in a 20 second item the time stays put and the completion
        // gets false.
        if (start && offset >= 0 && (!duration.isValid() || offset <= duration.seconds())) {
            item->seek(CMTime::seconds(offset));
            done = true;
        }
    }
    if (completion) completion(done);
}

std::vector<std::shared_ptr<AVPlayerItem>> AVQueuePlayer::items() const {
    std::lock_guard guard(mutex_);
    return items_;
}

void AVQueuePlayer::removeAllItems() {
    std::vector<std::shared_ptr<AVPlayerItem>> gone;
    {
        std::lock_guard guard(mutex_);
        gone.swap(items_);
    }
    itemsChanged();
    itemsLeft(gone);
}

bool AVQueuePlayer::canInsert(const std::shared_ptr<AVPlayerItem>& item,
                              const std::shared_ptr<AVPlayerItem>& after) const {
    std::lock_guard guard(mutex_);
    // An item can stand in a queue once. The same item twice would share a single time and feed.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return false;
    return !after || std::find(items_.begin(), items_.end(), after) != items_.end();
}

void AVQueuePlayer::insert(const std::shared_ptr<AVPlayerItem>& item, const std::shared_ptr<AVPlayerItem>& after) {
    if (!canInsert(item, after)) return;
    {
        std::lock_guard guard(mutex_);
        // A null `after` means the end of the queue. Otherwise canInsert has already found
        // `after`, so stepping one past it is valid.
        auto at = after ? std::find(items_.begin(), items_.end(), after) + 1 : items_.end();
        items_.insert(at, item);
    }
    itemsChanged();
}

void AVQueuePlayer::advanceToNextItem() {
    std::vector<std::shared_ptr<AVPlayerItem>> gone;
    {
        std::lock_guard guard(mutex_);
        if (!items_.empty()) {
            gone.push_back(items_.front());
            items_.erase(items_.begin());
        }
    }
    itemsChanged();
    itemsLeft(gone);
}

void AVQueuePlayer::remove(const std::shared_ptr<AVPlayerItem>& item) {
    bool removed = false;
    {
        std::lock_guard guard(mutex_);
        const auto before = items_.size();
        items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
        removed = items_.size() != before;
    }
    // Published in any case, while the pictures are freed only if the item really was in the
    // queue.
    itemsChanged();
    if (removed) itemsLeft({item});
}

std::size_t AVPlayer::addPeriodicTimeObserver(CMTime interval, std::optional<Dispatch::DispatchQueue> queue,
                                              std::function<void(CMTime)> block) {
    std::lock_guard guard(mutex_);
    // Tokens count up from 1 and are not reused within a player. The block is shared, so a call
    // already queued can still run after its observer has been removed.
    periodic_.emplace(++lastPeriodic_, PeriodicObserver{interval.seconds(), std::move(queue),
                                                        std::make_shared<std::function<void(CMTime)>>(std::move(block))});
    return lastPeriodic_;
}

void AVPlayer::removeTimeObserver(std::size_t token) {
    std::lock_guard guard(mutex_);
    periodic_.erase(token);
}

// Reports the multiples of an observer's interval that a step crossed. With an interval of 0.5, a
// step from 0.9 to 2.1 reports 1.0, 1.5 and 2.0. The lower end is excluded, so two adjoining steps
// do not both report their common boundary.
void AVPlayer::firePeriodic(double from, double to, bool always) {
    std::vector<PeriodicObserver> observers;
    {
        std::lock_guard guard(mutex_);
        // Copied so that the lock is free below, where currentTime() needs it.
        for (const auto& [token, observer] : periodic_) observers.push_back(observer);
    }
    for (const auto& observer : observers) {
        // An interval of zero or less would divide by zero or never leave the loop.
        if (observer.interval <= 0) continue;
        // Every multiple of the interval in (from, to], or once now.
        std::vector<CMTime> times;
        // The small allowance in the loop below absorbs rounding: 0.3 / 0.1 comes out just under
        // 3, and without it the multiple at 0.3 would be reported a second time by the step that
        // starts there.
        if (always) times.push_back(currentTime());
        else
            for (double k = std::floor(from / observer.interval + 1e-9) + 1; k * observer.interval <= to + 1e-9; ++k)
                times.push_back(CMTime::seconds(k * observer.interval, 1'000'000));
        auto block = observer.block;
        for (auto time : times)
            observer.queue.value_or(Dispatch::DispatchQueue::main()).async([block, time] { (*block)(time); });
    }
}

std::unique_ptr<NSKeyValueObservation> AVPlayer::observeCurrentItemStatus(
    NSKeyValueObservingOptions options, std::function<void(const NSKeyValueObservedChange<AVPlayerItemStatus>&)> callback,
    std::optional<Dispatch::DispatchQueue> queue) {
    // Follows the status of whichever item is current, and reports a change
    // of item as a change of status.
    struct Follow {
        std::unique_ptr<NSKeyValueObservation> item;
        std::optional<AVPlayerItemStatus> last;
    };
    // Shared by the inner and outer callbacks: one stores the last status seen, and the other uses
    // it as the old value when the item changes.
    auto follow = std::make_shared<Follow>();
    auto shared = std::make_shared<std::function<void(const NSKeyValueObservedChange<AVPlayerItemStatus>&)>>(std::move(callback));
    auto watch = [follow, shared, options, queue](const std::shared_ptr<AVPlayerItem>& item) {
        // The previous item's observation ends first, so an item that is no longer current stops
        // reporting.
        follow->item.reset();
        if (!item) return;
        // Asks for both values whatever the caller wanted, because `last` has to be kept up to
        // date; the callback then passes on only those in `options`.
        follow->item = item->observeStatus(
            NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old,
            [follow, shared, options](const NSKeyValueObservedChange<AVPlayerItemStatus>& change) {
                NSKeyValueObservedChange<AVPlayerItemStatus> out;
                if (contains(options, NSKeyValueObservingOptions::old)) out.oldValue = change.oldValue;
                if (contains(options, NSKeyValueObservingOptions::new_)) out.newValue = change.newValue;
                follow->last = change.newValue;
                (*shared)(out);
            },
            queue);
    };
    auto current = currentItem();
    follow->last = current ? std::optional(current->status()) : std::nullopt;
    // This first report is made directly, within this call and not through `queue`. It has no old
    // value.
    if (contains(options, NSKeyValueObservingOptions::initial)) {
        NSKeyValueObservedChange<AVPlayerItemStatus> change;
        if (contains(options, NSKeyValueObservingOptions::new_)) change.newValue = follow->last;
        (*shared)(change);
    }
    watch(current);
    auto outer = currentItem_.observe(
        NSKeyValueObservingOptions::new_,
        [follow, shared, options, watch](const NSKeyValueObservedChange<std::shared_ptr<AVPlayerItem>>& change) {
            auto item = change.newValue.value_or(nullptr);
            NSKeyValueObservedChange<AVPlayerItemStatus> out;
            // The old value is the last status of the item before, so going from a ready item to a
            // new one reads as ready to unknown.
            if (contains(options, NSKeyValueObservingOptions::old)) out.oldValue = follow->last;
            follow->last = item ? std::optional(item->status()) : std::nullopt;
            if (contains(options, NSKeyValueObservingOptions::new_)) out.newValue = follow->last;
            watch(item);
            (*shared)(out);
        },
        queue);
    auto held = std::shared_ptr<NSKeyValueObservation>(std::move(outer));
    return std::make_unique<NSKeyValueObservation>([held, follow] {
        // The outer observation goes first; otherwise a change of item could set up a fresh inner
        // one after the reset.
        held->invalidate();
        follow->item.reset();
    });
}

std::shared_ptr<AVPlayerLooper> AVPlayerLooper::make(const std::shared_ptr<AVQueuePlayer>& player,
                                                     std::shared_ptr<AVPlayerItem> templateItem) {
    auto looper = std::make_shared<AVPlayerLooper>(player, std::move(templateItem));
    std::lock_guard guard(player->mutex_);
    // The player refers to the looper weakly, so looping lasts only as long as someone else holds
    // the returned pointer. The player must not be null.
    player->looper_ = looper;
    return looper;
}

// Takes effect when the item next reaches its end; what is playing now goes on to that point.
void AVPlayerLooper::disableLooping() { looping_ = false; }

void AVPlayer::advanceClock(double seconds) {
    std::vector<std::shared_ptr<AVPlayer>> live;
    {
        std::lock_guard guard(registryMutex);
        for (const auto& weak : players())
            if (auto player = weak.lock()) live.push_back(player);
    }
    for (const auto& player : live) {
        // Counts clock seconds still to be spent, not media seconds. The cap on rounds ends a step
        // that would otherwise pass through a very long run of items of zero length.
        double left = seconds;
        // A queue player that advances carries the rest of the step into the next item.
        for (int guardRounds = 0; left > 0 && guardRounds < 1000; ++guardRounds) {
            auto item = player->currentItem();
            const float rate = player->rate();
            if (!item || rate == 0) break;
            auto behaviour = misbehaviourOf(item->asset()->url());
            // Such an item stands still and the rest of the step is dropped, so it does not jump
            // ahead once it recovers. An item of unknown status with neither a delay nor a fetch
            // does move.
            if (item->status() == AVPlayerItemStatus::failed || behaviour.stalled ||
                (item->status() == AVPlayerItemStatus::unknown && (behaviour.loadDelay > 0 || item->asset()->isFetching())))
                break;
            const CMTime duration = item->duration();
            double start = item->currentTime().seconds();
            double now = start + left * rate;
            // Ends the loop after this round unless an advance below puts time back.
            left = 0;
            if (!duration.isValid() || now < duration.seconds()) {
                // An item without a valid duration also comes this way and plays on for ever.
                item->seek(CMTime::seconds(now, 1'000'000));
                player->firePeriodic(start, now, false);
                break;
            }
            std::shared_ptr<AVPlayerLooper> looper;
            {
                std::lock_guard guard(player->mutex_);
                // Taken as a strong pointer, so the looper survives the observers called below.
                looper = player->looper_.lock();
            }
            double end = duration.seconds();
            player->firePeriodic(start, end, false);
            // The item stands exactly at its end when the notification is posted, so observers
            // read the full duration as its time. The post happens with no lock held, and they may
            // seek or change the queue.
            item->seek(duration);
            Foundation::NotificationCenter::defaultCenter().post(AVPlayerItemDidPlayToEndTimeNotification, item);
            if (looper) {
                // A looper starts the item over; once it stops looping the item stands at its end.
                if (looper->looping_ && end > 0) {
                    ++looper->loopCount_;
                    // The overshoot is kept: an item 4 seconds long that would reach 5.5 starts
                    // over at 1.5. The test of `end` keeps fmod away from a zero divisor.
                    item->seek(CMTime::seconds(std::fmod(now, end), 1'000'000));
                }
                break;
            }
            switch (player->actionAtItemEnd) {
            case ActionAtItemEnd::advance:
                // The last item stays, standing at its end.
                if (auto queue = std::dynamic_pointer_cast<AVQueuePlayer>(player); queue && queue->items().size() > 1) {
                    queue->advanceToNextItem();
                    // The item may have played before or been moved by a seek, so it is put back
                    // to its beginning.
                    if (auto next = queue->currentItem()) next->seek(CMTime::zero());
                    // The overshoot is turned back into clock seconds. From 9 in a 10 second item,
                    // 3 seconds at rate 2 would reach 15; the excess of 5 is 2.5 clock seconds,
                    // which the next round spends on the next item.
                    left = (now - end) / rate;
                }
                break;
            // The rate drops to 0, so later steps pass over this player until setRate starts it
            // again.
            case ActionAtItemEnd::pause: player->setRate(0); break;
            case ActionAtItemEnd::none: break;
            }
        }
    }
}

} // namespace AVFoundation
