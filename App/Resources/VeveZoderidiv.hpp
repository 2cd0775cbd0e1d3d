#pragma once

#include "Platform/Foundation/System/Bundle.hpp"

#include <memory>

// The app's resource bundle: the bundle that holds the app's code, which for
// the app is its main bundle. Resolved once, on first use, and kept.
class VeveZoderidiv {
public:
    static std::shared_ptr<Foundation::Bundle> bundle();
};
