#pragma once

#include "Mornel/Sources/Extensions/UIDevicePlatform.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Quivet {

// The locale read for the default information.
class MockableLocale {
public:
    virtual ~MockableLocale() = default;
    virtual std::optional<std::string> regionCode() const = 0;
    virtual std::string identifier() const = 0;
    // The user's current locale, read at every call.
    static std::shared_ptr<const MockableLocale> autoupdatingCurrent();
};

// The bundle read for the default information.
class MockableBundle {
public:
    virtual ~MockableBundle() = default;
    virtual std::optional<std::string> appVersion() const = 0;
    virtual std::optional<std::int64_t> buildNumber() const = 0;
    // The main bundle.
    static std::shared_ptr<const MockableBundle> main();
};

// The device read for the default information.
class MockableDevice {
public:
    virtual ~MockableDevice() = default;
    virtual Mornel::PlatformName platformName() const = 0;
    virtual std::string systemVersion() const = 0;
    // The current device.
    static std::shared_ptr<const MockableDevice> current();
};

// "CFBundleShortVersionString" when it is a text.
std::optional<std::string> appVersion(const Foundation::Bundle& bundle);
// "CFBundleVersion" when it is a text of a base-10 integer (optional sign,
// ASCII digits only) within 64 bits.
std::optional<std::int64_t> buildNumber(const Foundation::Bundle& bundle);
std::optional<std::int64_t> parseBuildNumber(std::string_view text);

// The Application Support folder of the user's domain, made when missing.
tl::expected<Foundation::URL, Foundation::Error> applicationSupportURL();

} // namespace Quivet
