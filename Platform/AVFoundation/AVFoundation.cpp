#include "Platform/AVFoundation/AVFoundation.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace AVFoundation {

namespace {

std::mutex registryMutex;
std::map<std::string, CMTime>& durations() {
    static std::map<std::string, CMTime> table;
    return table;
}
std::map<std::string, Foundation::Date>& startDates() {
    static std::map<std::string, Foundation::Date> table;
    return table;
}
std::vector<std::weak_ptr<AVPlayer>>& players() {
    static std::vector<std::weak_ptr<AVPlayer>> list;
    return list;
}

} // namespace

CMTime CMTime::seconds(double seconds, std::int32_t timescale) {
    return {static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale, validFlag};
}

bool operator==(const CMTime& a, const CMTime& b) {
    if (!a.isValid() || !b.isValid()) return a.isValid() == b.isValid();
    return static_cast<__int128>(a.value) * b.timescale == static_cast<__int128>(b.value) * a.timescale;
}

AVURLAsset::AVURLAsset(Foundation::URL url) : url_(std::move(url)) {}

CMTime AVURLAsset::duration() const {
    std::lock_guard guard(registryMutex);
    auto found = durations().find(url_.absoluteString());
    return found == durations().end() ? CMTime::invalid() : found->second;
}

void AVURLAsset::setDuration(const Foundation::URL& url, CMTime duration) {
    std::lock_guard guard(registryMutex);
    durations()[url.absoluteString()] = duration;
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
    return *start + currentTime().seconds();
}

CMTime AVPlayerItem::currentTime() const {
    std::lock_guard guard(mutex_);
    return current_;
}

void AVPlayerItem::seek(CMTime time) {
    std::lock_guard guard(mutex_);
    current_ = time;
}

AVPlayer::AVPlayer(std::shared_ptr<AVPlayerItem> item) {
    if (item) items_.push_back(std::move(item));
}

std::shared_ptr<AVPlayerItem> AVPlayer::currentItem() const {
    std::lock_guard guard(mutex_);
    return items_.empty() ? nullptr : items_.front();
}

void AVPlayer::replaceCurrentItem(std::shared_ptr<AVPlayerItem> item) {
    std::lock_guard guard(mutex_);
    if (!items_.empty()) items_.erase(items_.begin());
    if (item) items_.insert(items_.begin(), std::move(item));
}

float AVPlayer::rate() const {
    std::lock_guard guard(mutex_);
    return rate_;
}

void AVPlayer::setRate(float rate) {
    std::lock_guard guard(mutex_);
    rate_ = rate;
}

std::shared_ptr<AVQueuePlayer> AVQueuePlayer::make(std::shared_ptr<AVPlayerItem> item) {
    auto player = std::make_shared<AVQueuePlayer>(std::move(item));
    std::lock_guard guard(registryMutex);
    auto& list = players();
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p.expired(); }), list.end());
    list.push_back(player);
    return player;
}

CMTime AVPlayer::currentTime() const {
    auto item = currentItem();
    return item ? item->currentTime() : CMTime::invalid();
}

void AVPlayer::seek(CMTime time, std::function<void(bool)> completion) {
    if (auto item = currentItem()) item->seek(time);
    if (completion) completion(true);
}

void AVPlayer::seek(CMTime time, CMTime, CMTime, std::function<void(bool)> completion) {
    seek(time, std::move(completion));
}

void AVPlayer::seek(Foundation::Date date, std::function<void(bool)> completion) {
    bool done = false;
    if (auto item = currentItem()) {
        const auto start = item->asset()->startDate();
        const CMTime duration = item->duration();
        const double offset = start ? date - *start : -1;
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
    std::lock_guard guard(mutex_);
    items_.clear();
}

std::shared_ptr<AVPlayerLooper> AVPlayerLooper::make(const std::shared_ptr<AVQueuePlayer>& player,
                                                     std::shared_ptr<AVPlayerItem> templateItem) {
    auto looper = std::make_shared<AVPlayerLooper>(player, std::move(templateItem));
    std::lock_guard guard(player->mutex_);
    player->looper_ = looper;
    return looper;
}

void AVPlayerLooper::disableLooping() { looping_ = false; }

void AVPlayer::advanceClock(double seconds) {
    std::vector<std::shared_ptr<AVPlayer>> live;
    {
        std::lock_guard guard(registryMutex);
        for (const auto& weak : players())
            if (auto player = weak.lock()) live.push_back(player);
    }
    for (const auto& player : live) {
        auto item = player->currentItem();
        const float rate = player->rate();
        if (!item || rate == 0) continue;
        const CMTime duration = item->duration();
        double now = item->currentTime().seconds() + seconds * rate;
        if (duration.isValid() && now >= duration.seconds()) {
            std::shared_ptr<AVPlayerLooper> looper;
            {
                std::lock_guard guard(player->mutex_);
                looper = player->looper_.lock();
            }
            Foundation::NotificationCenter::defaultCenter().post(AVPlayerItemDidPlayToEndTimeNotification);
            if (looper && looper->looping_ && duration.seconds() > 0) {
                ++looper->loopCount_;
                now = std::fmod(now, duration.seconds());
            } else {
                now = duration.seconds();
            }
        }
        item->seek(CMTime::seconds(now));
    }
}

} // namespace AVFoundation
