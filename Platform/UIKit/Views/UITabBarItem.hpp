#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// The button of one tab: title, images for the normal and the selected
// state, and insets that move the image within the button.
class UITabBarItem : public Foundation::NSObject {
public:
    UITabBarItem() = default;
    UITabBarItem(std::optional<std::string> title, std::shared_ptr<UIImage> image, std::shared_ptr<UIImage> selectedImage)
        : title(std::move(title)), image(std::move(image)), selectedImage(std::move(selectedImage)) {}

    std::optional<std::string> title;
    std::shared_ptr<UIImage> image;
    std::shared_ptr<UIImage> selectedImage;
    UIEdgeInsets imageInsets;
    long tag = 0;
    bool isEnabled = true;
    std::string accessibilityIdentifier;
};

// What a navigation bar shows for a controller: its title and bar buttons.
class UIBarButtonItem;
class UINavigationItem {
public:
    std::string title;
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem;
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem;
    bool hidesBackButton = false;
};

} // namespace UIKit
