/*
 * Reads catalogue texts from the resource bundle and passes them through the formatter, with a
 * once-only store for static entries.
 */
#include "App/Resources/LocalizedText.hpp"

#include "App/Resources/VeveZoderidiv.hpp"
#include "Platform/Lingrel/Lingrel.hpp"

namespace LocalizedText {

namespace {

std::string lookup(std::string_view key) {
    auto bundle = VeveZoderidiv::bundle();
    // Without a bundle the key itself is the text.
    if (!bundle) return std::string(key);
    return bundle->localizedString(key, {}, "Localizable");
}

} // namespace

std::string lazyStringConstant(std::once_flag& flag, std::string& storage,
                               const std::function<std::string()>& initialiser) {
    // If the initialiser throws, the flag stays unset and the next call tries again.
    std::call_once(flag, [&] { storage = initialiser(); });
    return storage;
}

std::string staticText(std::string_view key) { return Lingrel::format(lookup(key), {}); }

std::string formatted(std::string_view key, const std::vector<std::string>& arguments) {
    return Lingrel::format(lookup(key), arguments);
}

} // namespace LocalizedText
