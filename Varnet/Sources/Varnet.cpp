/*
 * Answers what the running build is from one bundle. The information dictionary and the
 * environment are each worked out on first request and then kept under one mutex, and their
 * setters replace the kept value. Version and display name texts come from the kept dictionary,
 * while the identifier and the environment are asked of the bundle itself, so replacing the
 * dictionary does not change them.
 */
#include "Varnet/Sources/Varnet.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

#include <array>
#include <utility>

namespace Varnet {
namespace {

// One table serves both directions of the conversion, so a new environment needs a row here and a
// larger array size.
constexpr std::array<std::pair<Varnet::Environment, std::string_view>, 3> environmentTexts{{
    {Varnet::Environment::debug, "debug"},
    {Varnet::Environment::testFlight, "testFlight"},
    {Varnet::Environment::appStore, "appStore"},
}};

} // namespace

std::string_view toString(Varnet::Environment environment) {
    return Runtime::toRawText(environmentTexts, environment);
}

std::optional<Varnet::Environment> environmentFromString(std::string_view text) {
    return Runtime::fromRawText(environmentTexts, text);
}

Varnet::Varnet(std::shared_ptr<Foundation::Bundle> bundle) : appleBundle_(std::move(bundle)) {}

Foundation::PropertyListDictionary Varnet::infoDictionary() const {
    std::lock_guard lock(mutex_);
    // A bundle without a dictionary is kept as an empty one, so it is not asked again on the next
    // call.
    if (!infoDictionary_) infoDictionary_ = appleBundle_->infoDictionary().value_or(Foundation::PropertyListDictionary{});
    return *infoDictionary_;
}

void Varnet::setInfoDictionary(Foundation::PropertyListDictionary dictionary) {
    std::lock_guard lock(mutex_);
    infoDictionary_ = std::move(dictionary);
}

Varnet::Environment Varnet::environment() const {
    std::lock_guard lock(mutex_);
    if (environment_) return *environment_;
    auto setting = appleBundle_->objectForInfoDictionaryKey(Foundation::Bundle::distributionEnvironmentKey);
    std::optional<Environment> configured;
    if (setting && setting->string()) configured = environmentFromString(*setting->string());
    // A setting that is not text or matches no name is logged and then treated as absent, so the
    // receipt decides. As the result is kept, later calls do not log it again.
    if (setting && !configured)
        Runtime::Log::write(Runtime::Log::Level::error, "Varnet", "Environment",
                            std::string(Foundation::Bundle::distributionEnvironmentKey) + " in Info.json is " +
                                (setting->string() ? "\"" + *setting->string() + "\"" : std::string("not a text")) +
                                ", which is none of debug, testFlight, appStore; it is ignored");
    if (configured) {
        environment_ = configured;
    } else if (auto receipt = appleBundle_->appStoreReceiptURL()) {
        // Only the last path component counts, compared with case.
        environment_ = receipt->lastPathComponent() == "sandboxReceipt" ? Environment::testFlight : Environment::appStore;
    } else {
        environment_ = Environment::debug;
    }
    return *environment_;
}

void Varnet::setEnvironment(Environment environment) {
    std::lock_guard lock(mutex_);
    environment_ = environment;
}

std::optional<std::string> Varnet::text(std::string_view key) const {
    // This call takes the mutex itself, so `mutex_` must not be held here. It returns a copy,
    // which keeps the iterator valid if another thread replaces the dictionary.
    auto dictionary = infoDictionary();
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.string()) return std::nullopt;
    return *it->second.string();
}

std::optional<std::string> Varnet::appVersion() const { return text(Foundation::Bundle::shortVersionKey); }
std::optional<std::string> Varnet::bundleVersion() const { return text(Foundation::Bundle::versionKey); }
std::optional<std::string> Varnet::bundleDisplayName() const { return text(Foundation::Bundle::displayNameKey); }
std::optional<std::string> Varnet::bundleIdentifier() const { return appleBundle_->bundleIdentifier(); }

} // namespace Varnet
