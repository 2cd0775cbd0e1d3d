#pragma once

#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIView.hpp"

#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// How a view places its picture inside its bounds.
enum class UIViewContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

// The drawing attributes of an image view's backing layer.
struct CALayer {
    std::optional<UIColor> shadowColor;
    float shadowOpacity = 0;
    CGSize shadowOffset{0, -3};
    CGFloat shadowRadius = 3;
    std::optional<CGRect> shadowPath;
    bool masksToBounds = false;
    CGFloat cornerRadius = 0;
    std::string magnificationFilter = "linear";
    std::string minificationFilter = "linear";
};

// A view that shows one picture.
class UIImageView : public UIView {
public:
    explicit UIImageView(std::shared_ptr<UIImage> image = nullptr) : image_(std::move(image)) {}

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode) { contentMode_ = mode; }
    CALayer& layer() { return layer_; }
    const CALayer& layer() const { return layer_; }

private:
    std::shared_ptr<UIImage> image_;
    UIViewContentMode contentMode_ = UIViewContentMode::scaleToFill;
    CALayer layer_;
};

} // namespace UIKit
