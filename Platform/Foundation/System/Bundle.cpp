/*
 * Loads a program's information dictionary from a folder and answers questions about its identity,
 * resources and translated texts from there. An information file that is missing or cannot be used
 * leads to the development dictionary, so loading still yields a bundle. The main bundle is made
 * on first request and kept in one process-wide slot behind a lock, where setMain can put another.
 * Lookups leave folder and dictionary unchanged; the string tables fill in during use, behind a
 * lock of their own.
 */
#include "Platform/Foundation/System/Bundle.hpp"

#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace Foundation {
namespace fs = std::filesystem;

namespace {

std::mutex& mainLock() {
    static std::mutex lock;
    return lock;
}

// Never destroyed: work still running on pool threads while the process
// exits may ask for the main bundle after static destructors have run.
std::shared_ptr<Bundle>& mainSlot() {
    static auto* bundle = new std::shared_ptr<Bundle>();
    return *bundle;
}

// The kernel's link to the running binary gives its folder whatever the working directory is; the
// working directory stands in only when that link cannot be read.
fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

} // namespace

PropertyListDictionary Bundle::developmentInfoDictionary() {
    return {
        {identifierKey, "app.zave.development"},
        {nameKey, "Zave"},
        {displayNameKey, "Zave (development build)"},
        {shortVersionKey, "0.0.0-development"},
        {versionKey, "0"},
        {distributionEnvironmentKey, "debug"},
    };
}

std::shared_ptr<Bundle> Bundle::main() {
    std::lock_guard lock(mainLock());
    auto& slot = mainSlot();
    // The lock stays held while the bundle loads, so threads that ask first at the same moment
    // share one bundle. Passing null to setMain empties the slot, and the next call loads from the
    // executable's folder again.
    if (!slot) slot = atPath(executableFolder());
    return slot;
}

void Bundle::setMain(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(mainLock());
    mainSlot() = std::move(bundle);
}

std::shared_ptr<Bundle> Bundle::atPath(const fs::path& folder) {
    const fs::path file = folder / infoFileName;
    std::error_code ec;
    if (!fs::exists(file, ec)) return withInfoDictionary(folder, developmentInfoDictionary());
    auto bytes = FileManager::defaultManager().contents(file.string());
    std::string problem;
    if (bytes) {
        auto info = PropertyListJSON::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->count()));
        if (info) return withInfoDictionary(folder, std::move(*info));
        problem = info.error().localizedDescription();
    } else {
        problem = bytes.error().localizedDescription();
    }
    Runtime::Log::write(Runtime::Log::Level::error, "Foundation", "Bundle",
                        "The information file " + file.string() + " could not be read (" + problem +
                            "); running as a development build");
    return withInfoDictionary(folder, developmentInfoDictionary());
}

std::shared_ptr<Bundle> Bundle::withInfoDictionary(fs::path folder, std::optional<PropertyListDictionary> info) {
    // The constructor is private and out of reach for std::make_shared, hence the plain new.
    return std::shared_ptr<Bundle>(new Bundle(std::move(folder), std::move(info)));
}

std::optional<PropertyListValue> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    if (!info_) return std::nullopt;
    auto it = info_->find(key);
    if (it == info_->end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    auto value = objectForInfoDictionaryKey(identifierKey);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::optional<URL> Bundle::appStoreReceiptURL() const {
    auto value = objectForInfoDictionaryKey(storeReceiptPathKey);
    if (!value || !value->string() || value->string()->empty()) return std::nullopt;
    fs::path receipt(*value->string());
    // With the bundle in /opt/app, store/receipt becomes /opt/app/store/receipt. Whether the file
    // exists is not checked.
    if (receipt.is_relative()) receipt = path_ / receipt;
    return URL::fileURLWithPath(receipt.string(), false);
}

// String tables read once per file; a missing or unreadable file is an empty
// table (an unreadable one is reported to the system log).
struct Bundle::StringTables {
    using Table = std::map<std::string, std::string, std::less<>>;
    std::mutex lock;
    std::map<fs::path, std::shared_ptr<const Table>> tables;

    std::shared_ptr<const Table> table(const fs::path& file) {
        // Held through reading and parsing, so threads asking together for one file parse it once.
        // The table handed out is const and shared, and can be read after the lock is released.
        std::lock_guard guard(lock);
        auto found = tables.find(file);
        if (found != tables.end()) return found->second;
        auto loaded = std::make_shared<Table>();
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) {
            std::ifstream in(file, std::ios::binary);
            // With exceptions turned off, malformed text gives a discarded value, which is no
            // object and so ends in the error branch.
            auto json = nlohmann::json::parse(in, nullptr, false);
            if (json.is_object()) {
                for (const auto& [key, text] : json.items())
                    if (text.is_string()) loaded->emplace(key, text.get<std::string>());
            } else {
                Runtime::Log::write(Runtime::Log::Level::error, "Foundation", "Bundle",
                             "The string table " + file.string() + " is not a JSON object of texts");
            }
        }
        // Empty tables are kept too: a bad file is logged once per cache, and a file added after
        // the first request stays unseen.
        tables.emplace(file, loaded);
        return loaded;
    }
};

// Defined here because StringTables is incomplete in the header, whose inline constructor needs
// one.
std::shared_ptr<Bundle::StringTables> Bundle::makeStringTables() { return std::make_shared<StringTables>(); }

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table,
                                    const std::optional<Locale>& locale) const {
    const std::string tableName = table.empty() ? std::string("Localizable") : std::string(table);
    const Locale chosen = locale ? *locale : Locale::current();
    std::vector<std::string> folders;
    // The identifier fr_CA with language code fr gives the folders fr_CA, fr, en. The checks below
    // keep a folder from being listed twice, so en_US with language code en gives en_US, en.
    if (chosen.identifier() != Locale::posix().identifier() && !chosen.identifier().empty())
        folders.push_back(chosen.identifier());
    if (auto language = chosen.languageCode(); language && (folders.empty() || *language != folders.front()))
        folders.push_back(*language);
    if (std::find(folders.begin(), folders.end(), "en") == folders.end()) folders.emplace_back("en");
    for (const auto& folder : folders) {
        auto texts = strings_->table(path_ / "Strings" / folder / (tableName + ".json"));
        // An empty text counts as found and ends the search.
        if (auto found = texts->find(key); found != texts->end()) return found->second;
    }
    return std::string(value.empty() ? key : value);
}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& extension,
                                                             const std::string& subdirectory) const {
    std::filesystem::path relative = std::filesystem::path(subdirectory) / (extension.empty() ? name : name + "." + extension);
    // Checked on the joined path, because joining an absolute name drops what stands before it:
    // Images joined with /etc/hosts is /etc/hosts.
    if (name.empty() || relative.is_absolute()) return std::nullopt;
    // Judged by spelling alone: a/../b is refused although it would stay inside the bundle.
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    std::filesystem::path full = path_ / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(full, error)) return std::nullopt;
    return full;
}

} // namespace Foundation
