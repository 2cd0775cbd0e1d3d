#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"

#include <memory>

namespace Mivell {

class ImageRecipeProvider;
class LocalPathRecipeProvider;
class ReflectedFields;

// The providers of image and local-path recipes, set at start. Copies share
// the providers; the framework state neither codes nor compares them.
struct RecipeProviders {
    Mornel::LateInit<std::shared_ptr<ImageRecipeProvider>> _imageRecipeProvider;
    Mornel::LateInit<std::shared_ptr<LocalPathRecipeProvider>> _localPathRecipeProvider;

    void reflectFields(ReflectedFields& fields) const;
};

} // namespace Mivell
