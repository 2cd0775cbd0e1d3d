#pragma once

#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <memory>

namespace UIKit {

// A view that shows one picture, placed by its content mode. As on the phone,
// it takes no touches unless they are turned on: a touch on it (or on a view
// inside it) goes to the view under it.
class UIImageView : public UIView {
public:
    explicit UIImageView(std::shared_ptr<UIImage> image = nullptr) : image_(std::move(image)) {
        setUserInteractionEnabled(false);
    }

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    // The image's size, or no intrinsic size without an image.
    CGSize intrinsicContentSize() const override {
        return image_ ? image_->size() : CGSize{noIntrinsicMetric, noIntrinsicMetric};
    }

private:
    std::shared_ptr<UIImage> image_;
};

} // namespace UIKit
