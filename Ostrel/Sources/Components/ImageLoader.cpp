/*
 * Loads the picture of a remote URL through the shared cache and shows what fits the current state
 * in an inner image view. setRemoteURL cancels the old request and calls loadImageFrom, which
 * answers from the cache or starts a request whose result returns on the main queue. Setters store
 * their value and call update(), which turns the state into a picture and, for filtering, starts a
 * background pass that ends in ready. Since results can arrive late, they are matched against the
 * current URL before they touch the view.
 */
#include "Ostrel/Sources/Components/ImageLoader.hpp"

#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <cmath>

namespace Ostrel {

namespace {

using Image = std::shared_ptr<UIKit::UIImage>;

// Rounds to the nearest integer before limiting to 0...255. The bounds are long because std::clamp
// needs the type that lround returns.
std::uint8_t clampByte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// The key an entry was stored under, or nothing when there is no metadata or it holds no key.
std::optional<std::string> entryKeyOf(const std::optional<Metadata>& metadata) {
    if (!metadata) return std::nullopt;
    auto found = metadata->find(std::string(toString(MetadataKeys::key)));
    if (found == metadata->end()) return std::nullopt;
    return found->second;
}

} // namespace

// Works on premultiplied ARGB words and keeps each pixel's alpha. The grey is the average of the
// plain luminance and its S-curve: at alpha 255, a grey of 64 becomes 52 and 192 becomes 204, so
// darks sink and lights rise.
Image noir(const Image& image) {
    if (!image || !image->cgImage()) return nullptr;
    const auto& source = *image->cgImage();
    std::vector<std::uint32_t> words;
    words.reserve(source.premultipliedARGB().size());
    for (std::uint32_t word : source.premultipliedARGB()) {
        const double alpha = word >> 24;
        const double red = (word >> 16) & 0xFF, green = (word >> 8) & 0xFF, blue = word & 0xFF;
        // Luminance of the premultiplied colour, then an S-shaped contrast
        // around the middle grey of the pixel's own alpha.
        const double luma = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
        double gray = luma;
        // A fully transparent pixel skips the curve, which would divide by zero.
        if (alpha > 0) {
            const double t = luma / alpha;
            const double curved = t * t * (3 - 2 * t);
            // Limiting to alpha keeps the pixel validly premultiplied, where no channel may exceed
            // alpha.
            gray = std::clamp((0.5 * t + 0.5 * curved) * alpha, 0.0, alpha);
        }
        const std::uint32_t g = clampByte(gray);
        words.push_back((word & 0xFF000000u) | (g << 16) | (g << 8) | g);
    }
    return std::make_shared<UIKit::UIImage>(UIKit::CGImage::make(source.width(), source.height(), std::move(words)),
                                            image->scale(), image->imageOrientation());
}

ImageLoader::Filter& ImageLoader::Filter::noir() {
    // One static object handed out by mutable reference, so a replacement is seen by later
    // callers, while copies already placed in a view's filters stay as they were. The call is
    // qualified because the member noir() hides the free function of the same name.
    static Filter filter{"noir", [](Image image) { return image ? Ostrel::noir(image) : nullptr; }};
    return filter;
}

ImageLoader::ImageLoader(UIKit::CGRect) : UIView(UIKit::CGRect()), imageView_(std::make_shared<UIKit::UIImageView>()) {}

std::shared_ptr<ImageLoader> ImageLoader::make(UIKit::CGRect frame) {
    auto view = std::make_shared<ImageLoader>(frame);
    view->addSubview(view->imageView_);
    return view;
}

void ImageLoader::initFromCoder() { Runtime::fatalError("Nope!"); }

void ImageLoader::setState(State state) {
    state_ = state;
    update();
}

void ImageLoader::setImage(Image image) {
    image_ = std::move(image);
    update();
}

void ImageLoader::setFailureImage(Image image) {
    failureImage_ = std::move(image);
    update();
}

void ImageLoader::setLoadingImage(Image image) {
    loadingImage_ = std::move(image);
    update();
}

void ImageLoader::setFilters(std::vector<Filter> filters) {
    filters_ = std::move(filters);
    update();
}

void ImageLoader::setContentMode(UIKit::UIViewContentMode mode) {
    contentMode_ = mode;
    update();
}

void ImageLoader::setShadow(std::optional<UIKit::UIColor> color, float opacity, UIKit::CGSize offset,
                            UIKit::CGFloat radius, std::optional<UIKit::CGRect> path) {
    auto& layer = imageView_->layer();
    layer.shadowColor = std::move(color);
    layer.shadowOpacity = opacity;
    layer.shadowOffset = offset;
    layer.shadowRadius = radius;
    layer.shadowPath = path;
}

void ImageLoader::setCornerRadius(UIKit::CGFloat radius) {
    // Without masking, the rounded corners would not clip the picture itself.
    imageView_->layer().masksToBounds = true;
    imageView_->layer().cornerRadius = radius;
}

void ImageLoader::layoutSubviews() { imageView_->setFrame(bounds()); }

// True when the entry's key is the text of the current URL. With no URL set, only an entry without
// a key matches.
bool ImageLoader::showsKey(const std::optional<std::string>& entryKey) const {
    const std::optional<std::string> current =
        remoteURL_ ? std::optional<std::string>(remoteURL_->absoluteString()) : std::nullopt;
    return entryKey == current;
}

void ImageLoader::setRemoteURL(std::optional<Foundation::URL> url) {
    // Moving from the optional leaves it engaged with a moved-from URL, so it has to be assigned
    // again before anything reads it.
    const auto old = std::move(remoteURL_);
    remoteURL_ = std::move(url);
    const bool same = (!old && !remoteURL_) ||
                      (old && remoteURL_ && old->absoluteString() == remoteURL_->absoluteString());
    // Setting the same URL text again does nothing, except after a failure, where it serves as a
    // retry.
    if (same && state_ != State::error) return;
    // Must come before the new load, because cacheToken_ still belongs to the previous request
    // here.
    cancelRequest();
    if (!remoteURL_) {
        setImage(nullptr);
        setState(State::ready);
        return;
    }
    cacheToken_ = loadImageFrom(*remoteURL_);
}

// Returns the token of a started request, or nothing when the cache settled the matter at once.
// remoteURL_ must already be the new URL, since showsKey compares against it.
std::optional<std::string> ImageLoader::loadImageFrom(const Foundation::URL& url) {
    const std::string key = url.absoluteString();
    auto sharedCache = cache();
    if (auto found = sharedCache->get<Image>(key, 2); found && found->value && *found->value) {
        if (!showsKey(entryKeyOf(found->metadata))) return std::nullopt;
        setImage(*found->value);
        setState(filters_.empty() ? State::ready : State::filtering);
        cacheToken_ = std::nullopt;
        return std::nullopt;
    }
    setState(State::loading);
    // A weak reference, so a pending request does not keep the view alive.
    std::weak_ptr<ImageLoader> weakSelf = shared<ImageLoader>();
    return sharedCache->get<Image>(
        key, std::nullopt, false,
        [weakSelf](std::optional<Image> image, std::optional<CacheError> error, std::optional<Metadata> metadata) {
            // The optional may hold a null pointer, so both layers are tested.
            const bool success = !error && image && *image;
            // Queued even if the cache calls back at once: the token is then cleared after
            // setRemoteURL has stored it, not before.
            Dispatch::DispatchQueue::main().async(
                [weakSelf, success, image = image.value_or(nullptr), entryKey = entryKeyOf(metadata)] {
                    auto self = weakSelf.lock();
                    // Checked on the main queue, at the moment of use, because the URL may have
                    // changed while the result was waiting.
                    if (!self || !self->showsKey(entryKey)) return;
                    if (success) {
                        self->setImage(image);
                        self->setState(self->filters_.empty() ? State::ready : State::filtering);
                    } else {
                        self->setState(State::error);
                    }
                    self->cacheToken_ = std::nullopt;
                });
        });
}

void ImageLoader::cancelRequest() {
    if (!cacheToken_) return;
    cache()->cancelRequest(*cacheToken_);
    cacheToken_ = std::nullopt;
}

// Runs again after every setter that calls it, so while the state is filtering each such call
// starts another background pass. Only ready shows image_ itself; filtering keeps the loading
// picture up until its pass is done.
void ImageLoader::update() {
    switch (state_) {
    case State::loading:
        imageView_->setImage(loadingImage_);
        break;
    case State::filtering:
        imageView_->setImage(loadingImage_);
        applyFiltersAsync();
        break;
    case State::ready:
        imageView_->setImage(applyFilters(image_));
        break;
    case State::error:
        imageView_->setImage(failureImage_);
        break;
    }
    imageView_->setContentMode(contentMode_);
}

// For URL text "u" and filters "noir" and "soft" the key is "u_noir_soft". Order matters, and only
// names enter the key, so a name must stand for one effect.
std::string ImageLoader::filteredKeyFrom(const std::optional<Foundation::URL>& url) const {
    std::string key = url ? url->absoluteString() : std::string();
    for (const auto& filter : filters_) key += filter.key();
    return key;
}

// Runs on the caller's thread. The cache key comes from the current remoteURL_, so the image
// passed in must belong to that URL.
std::shared_ptr<UIKit::UIImage> ImageLoader::applyFilters(const Image& image) {
    if (!image) return nullptr;
    if (filters_.empty()) return image;
    const std::string filteredKey = filteredKeyFrom(remoteURL_);
    auto sharedCache = cache();
    if (auto found = sharedCache->get<Image>(filteredKey, 2); found && found->value && *found->value) return *found->value;
    Image result = image;
    // A filter without a function turns the result into null, and the filters after it still run,
    // so they must accept a null picture.
    for (const auto& filter : filters_) result = filter.filteredImage ? filter.filteredImage(result) : nullptr;
    if (!result) return nullptr;
    sharedCache->set<Image>(filteredKey, result, {{std::string(toString(MetadataKeys::key)), filteredKey}});
    return result;
}

void ImageLoader::applyFiltersAsync() {
    // The pass remembers the URL and filters it started with; a result for a
    // URL the view no longer shows is neither shown nor stored.
    std::weak_ptr<ImageLoader> weakSelf = shared<ImageLoader>();
    // Copies, because the main thread may change the members while the background pass reads them.
    auto startedFor = remoteURL_;
    auto filters = filters_;
    auto image = image_;
    Dispatch::DispatchQueue::global().async([weakSelf, startedFor, filters, image] {
        // Only a shortcut to save work; the view may still go away later, so it is locked again on
        // the main queue.
        if (weakSelf.expired()) return;
        Image result;
        if (image) {
            const auto key = [&] {
                std::string text = startedFor ? startedFor->absoluteString() : std::string();
                for (const auto& filter : filters) text += filter.key();
                return text;
            }();
            auto sharedCache = cache();
            if (auto found = sharedCache->get<Image>(key, 2); found && found->value && *found->value) {
                result = *found->value;
            } else {
                result = image;
                // Filter functions run here off the main thread, and on it in applyFilters, so
                // they must work on both.
                for (const auto& filter : filters) result = filter.filteredImage ? filter.filteredImage(result) : nullptr;
            }
            Dispatch::DispatchQueue::main().async([weakSelf, startedFor, result, key] {
                auto self = weakSelf.lock();
                if (!self) return;
                const bool sameURL = (!startedFor && !self->remoteURL_) ||
                                     (startedFor && self->remoteURL_ &&
                                      startedFor->absoluteString() == self->remoteURL_->absoluteString());
                if (!sameURL) return;
                // Stored before the state changes: ready calls applyFilters, which finds this
                // entry under the same key, if the filters are unchanged, instead of filtering the
                // filtered picture again.
                if (result)
                    cache()->set<Image>(key, result, {{std::string(toString(MetadataKeys::key)), key}});
                // Assigned directly, since setImage would call update() while the state is still
                // filtering and start another pass.
                self->image_ = result;
                self->setState(State::ready);
            });
            return;
        }
        // No picture to filter, but the state must still leave filtering, under the same URL
        // check.
        Dispatch::DispatchQueue::main().async([weakSelf, startedFor] {
            auto self = weakSelf.lock();
            if (!self) return;
            const bool sameURL = (!startedFor && !self->remoteURL_) ||
                                 (startedFor && self->remoteURL_ &&
                                  startedFor->absoluteString() == self->remoteURL_->absoluteString());
            if (!sameURL) return;
            self->image_ = nullptr;
            self->setState(State::ready);
        });
    });
}

} // namespace Ostrel
