#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ostrel {

// The picture in black and white (luminance with the contrast of a noir
// photo effect), with the picture's scale and orientation; none for none.
std::shared_ptr<UIKit::UIImage> noir(const std::shared_ptr<UIKit::UIImage>& image);

// A view that shows the picture of a remote URL through the shared cache: a
// loading picture meanwhile, a failure picture when it cannot be had, and
// optionally the picture run through filters (cached under a filtered key).
// Results for a URL the view no longer shows are dropped. Main thread only;
// made with make().
class ImageLoader : public UIKit::UIView {
public:
    enum class State { loading, filtering, ready, error };

    struct Filter {
        std::string name;
        std::function<std::shared_ptr<UIKit::UIImage>(std::shared_ptr<UIKit::UIImage>)> filteredImage;
        // "_" and the name.
        std::string key() const { return "_" + name; }
        // The black-and-white filter "noir" (replaceable).
        static Filter& noir();
    };

    // A new view with its image view in place. The frame is not used: callers
    // lay the view out themselves.
    static std::shared_ptr<ImageLoader> make(UIKit::CGRect frame = UIKit::CGRect());
    // Use make(): the image view is added once the view is shared.
    explicit ImageLoader(UIKit::CGRect frame = UIKit::CGRect());
    // Views are made only from code: stops the program with "Nope!".
    [[noreturn]] static void initFromCoder();

    State state() const { return state_; }
    const std::shared_ptr<UIKit::UIImage>& failureImage() const { return failureImage_; }
    void setFailureImage(std::shared_ptr<UIKit::UIImage> image);
    const std::shared_ptr<UIKit::UIImage>& loadingImage() const { return loadingImage_; }
    void setLoadingImage(std::shared_ptr<UIKit::UIImage> image);
    const std::optional<Foundation::URL>& remoteURL() const { return remoteURL_; }
    void setRemoteURL(std::optional<Foundation::URL> url);
    const std::vector<Filter>& filters() const { return filters_; }
    void setFilters(std::vector<Filter> filters);
    UIKit::UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIKit::UIViewContentMode mode);

    void setShadow(std::optional<UIKit::UIColor> color, float opacity, UIKit::CGSize offset, UIKit::CGFloat radius,
                   std::optional<UIKit::CGRect> path);
    void setCornerRadius(UIKit::CGFloat radius);
    std::string magnificationFilter() const { return imageView_->layer().magnificationFilter; }
    void setMagnificationFilter(std::string filter) { imageView_->layer().magnificationFilter = std::move(filter); }
    std::string minificationFilter() const { return imageView_->layer().minificationFilter; }
    void setMinificationFilter(std::string filter) { imageView_->layer().minificationFilter = std::move(filter); }
    const std::shared_ptr<UIKit::UIImageView>& imageView() const { return imageView_; }
    const std::optional<std::string>& cacheToken() const { return cacheToken_; }

    // Cancels the request in flight, if any; the state stays.
    void cancelRequest();
    // Brings the image view in line with the state.
    void update();
    // The image view fills the bounds.
    void layoutSubviews() override;

    // The picture through the filters (from the cache under the filtered key
    // when it is there; stored there otherwise).
    std::shared_ptr<UIKit::UIImage> applyFilters(const std::shared_ptr<UIKit::UIImage>& image);
    // The URL's text followed by the key of every filter.
    std::string filteredKeyFrom(const std::optional<Foundation::URL>& url) const;

private:
    std::optional<std::string> loadImageFrom(const Foundation::URL& url);
    void applyFiltersAsync();
    void setState(State state);
    void setImage(std::shared_ptr<UIKit::UIImage> image);
    bool showsKey(const std::optional<std::string>& entryKey) const;

    State state_ = State::ready;
    std::shared_ptr<UIKit::UIImage> failureImage_;
    std::shared_ptr<UIKit::UIImage> loadingImage_;
    std::shared_ptr<UIKit::UIImage> image_;
    std::optional<std::string> cacheToken_;
    std::optional<Foundation::URL> remoteURL_;
    std::vector<Filter> filters_;
    UIKit::UIViewContentMode contentMode_ = UIKit::UIViewContentMode::scaleToFill;
    std::shared_ptr<UIKit::UIImageView> imageView_;
};

} // namespace Ostrel
