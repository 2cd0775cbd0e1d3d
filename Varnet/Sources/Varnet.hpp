#pragma once

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Varnet {

// What the running build is: versions, identifier, display name and how it was
// distributed, read from one application bundle.
class Varnet {
public:
    enum class Environment { debug, testFlight, appStore };

    explicit Varnet(std::shared_ptr<Foundation::Bundle> bundle);
    virtual ~Varnet() = default;

    const std::shared_ptr<Foundation::Bundle>& appleBundle() const { return appleBundle_; }

    // The bundle's information dictionary (empty when it has none), read once.
    virtual Foundation::PropertyListDictionary infoDictionary() const;
    // Replaces the dictionary; later lookups use it.
    virtual void setInfoDictionary(Foundation::PropertyListDictionary dictionary);

    // The distribution environment, decided once: the bundle's
    // "ZaveDistributionEnvironment" setting when it names one; otherwise, with
    // a store receipt, "testFlight" for a receipt named "sandboxReceipt" and
    // "appStore" for any other; without a receipt (no store installed this
    // build), "debug".
    virtual Environment environment() const;
    virtual void setEnvironment(Environment environment);

    // Texts of the information dictionary; none when absent or not text.
    std::optional<std::string> appVersion() const;        // "CFBundleShortVersionString"
    std::optional<std::string> bundleVersion() const;     // "CFBundleVersion"
    std::optional<std::string> bundleDisplayName() const; // "CFBundleDisplayName"
    // The bundle's own identifier.
    std::optional<std::string> bundleIdentifier() const;

private:
    std::optional<std::string> text(std::string_view key) const;

    std::shared_ptr<Foundation::Bundle> appleBundle_;
    mutable std::mutex mutex_;
    mutable std::optional<Foundation::PropertyListDictionary> infoDictionary_;
    mutable std::optional<Environment> environment_;
};

// The raw texts: "debug", "testFlight", "appStore".
std::string_view toString(Varnet::Environment environment);
// Exact (case-sensitive) match of a raw text.
std::optional<Varnet::Environment> environmentFromString(std::string_view text);

// Hands out the shared Varnet.
class VarnetProvider {
public:
    virtual ~VarnetProvider() = default;
    virtual std::shared_ptr<Varnet> varnet() const = 0;
};

} // namespace Varnet
