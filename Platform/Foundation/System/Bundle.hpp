#pragma once

#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// The app's bundle: its folder and its information dictionary, read from
// "Info.json" (a PropertyListJSON dictionary) in the folder of the executable.
// Without that file the bundle describes a development build (see
// developmentInfoDictionary). The settings the app reads at launch (service
// addresses, keys) live in the same dictionary.
class Bundle {
public:
    // The name of the information file in the bundle's folder.
    static constexpr const char* infoFileName = "Info.json";
    // Information keys.
    static constexpr const char* identifierKey = "CFBundleIdentifier";
    static constexpr const char* shortVersionKey = "CFBundleShortVersionString";
    static constexpr const char* versionKey = "CFBundleVersion";
    static constexpr const char* displayNameKey = "CFBundleDisplayName";
    static constexpr const char* nameKey = "CFBundleName";
    // Where the store receipt lies: a path, relative to the bundle's folder
    // unless absolute. Builds that are not installed from a store have none.
    static constexpr const char* storeReceiptPathKey = "ZaveStoreReceiptPath";
    // How the build was distributed: "debug", "testFlight" or "appStore".
    static constexpr const char* distributionEnvironmentKey = "ZaveDistributionEnvironment";

    // The bundle of the running program, read once; tests and tools replace it
    // with setMain.
    static std::shared_ptr<Bundle> main();
    static void setMain(std::shared_ptr<Bundle> bundle);

    // The bundle in `folder`, read from its information file. A missing file
    // gives the development dictionary; an unreadable one too, reported to the
    // system log.
    static std::shared_ptr<Bundle> atPath(const std::filesystem::path& folder);
    // A bundle with the given dictionary (none: the bundle has none).
    static std::shared_ptr<Bundle> withInfoDictionary(std::filesystem::path folder,
                                                      std::optional<PropertyListDictionary> info);

    // What a build without an information file reports: identifier
    // "app.zave.development", display name "Zave (development build)", version
    // "0.0.0-development", build "0", environment "debug", no receipt.
    static PropertyListDictionary developmentInfoDictionary();

    const std::filesystem::path& bundlePath() const { return path_; }
    const std::optional<PropertyListDictionary>& infoDictionary() const { return info_; }
    std::optional<PropertyListValue> objectForInfoDictionaryKey(std::string_view key) const;

    // The text under CFBundleIdentifier.
    std::optional<std::string> bundleIdentifier() const;
    // The path of a resource file in the bundle: `name` with `extension`
    // (none: `name` is the whole file name), in `subdirectory` when one is
    // given. None when the file is missing or the name would leave the bundle.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& extension = {},
                                                         const std::string& subdirectory = {}) const;

    // The store receipt's file URL, when the information names one.
    std::optional<URL> appStoreReceiptURL() const;

    // The text under `key` in the string table `table` (by default
    // "Localizable"), read from "Strings/<locale>/<table>.json" in the bundle's
    // folder: a JSON object of texts by key. The locale's own table is asked
    // first ("fr_CA"), then its language's ("fr"), then English ("en"). When no
    // table has the key: `value` unless empty, else the key itself.
    std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {},
                                const std::optional<Locale>& locale = std::nullopt) const;

private:
    struct StringTables;
    static std::shared_ptr<StringTables> makeStringTables();
    Bundle(std::filesystem::path path, std::optional<PropertyListDictionary> info)
        : path_(std::move(path)), info_(std::move(info)), strings_(makeStringTables()) {}

    std::filesystem::path path_;
    std::optional<PropertyListDictionary> info_;
    std::shared_ptr<StringTables> strings_;
};

} // namespace Foundation
