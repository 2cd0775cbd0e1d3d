#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <memory>

namespace Mivell {

struct UIImageRecipe;

// Produces images from recipes (the framework's cache manager is one).
class UIImageGenerator {
public:
    virtual ~UIImageGenerator() = default;
    virtual Promises::Promise<std::shared_ptr<UIKit::UIImage>> image(const UIImageRecipe& recipe) = 0;
};

// The recipe of one image: its URL and the generator that makes it.
struct UIImageRecipe {
    Foundation::URL url;
    std::shared_ptr<UIImageGenerator> imageGenerator;

    // The generator's promise of the image of this recipe.
    Promises::Promise<std::shared_ptr<UIKit::UIImage>> image() const { return imageGenerator->image(*this); }
};

} // namespace Mivell
