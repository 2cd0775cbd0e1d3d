/*
 * Looks up the main bundle once and then shares it.
 */
#include "App/Resources/VeveZoderidiv.hpp"

std::shared_ptr<Foundation::Bundle> VeveZoderidiv::bundle() {
    static const std::shared_ptr<Foundation::Bundle> resolved = Foundation::Bundle::main();
    return resolved;
}
