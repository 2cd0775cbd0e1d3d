#include "Platform/Foundation/Values/TimeZone.hpp"

#include "Platform/Foundation/Values/Internals/ICUSupport.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <fmt/format.h>
#include <unicode/simpletz.h>

#include <cstdlib>
#include <mutex>

namespace Foundation {

namespace {
std::shared_ptr<const TimeZone::Impl> makeImpl(std::string identifier, icu::TimeZone* zone) {
    auto impl = std::make_shared<TimeZone::Impl>();
    impl->identifier = std::move(identifier);
    impl->zone.reset(zone);
    return impl;
}
} // namespace

std::optional<TimeZone> TimeZone::identifier(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), identifier.size()));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    return TimeZone(makeImpl(std::string(identifier), zone.release()));
}

std::optional<TimeZone> TimeZone::secondsFromGMT(int seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return std::nullopt;
    int magnitude = std::abs(seconds);
    std::string identifier = seconds == 0 ? std::string("GMT")
                                          : fmt::format("GMT{}{:02}{:02}", seconds < 0 ? '-' : '+',
                                                        magnitude / 3600, magnitude % 3600 / 60);
    auto* zone = new icu::SimpleTimeZone(seconds * 1000, icu::UnicodeString::fromUTF8(identifier));
    return TimeZone(makeImpl(identifier, zone));
}

TimeZone TimeZone::current() {
    // ICU reads the host's zone into buffers of its own that two threads must
    // not fill at once, and its own default zone (which date formats and
    // calendars made without a zone take) is read the same way, once, under
    // its own guard. So the host's zone is read by one thread at a time, after
    // that default is in place, and kept until the TZ setting changes.
    struct Host {
        std::mutex mutex;
        std::optional<std::string> setting;
        std::optional<TimeZone> zone;
    };
    static Host host;
    std::optional<std::string> setting = Runtime::Settings::processEnvironment()("TZ");
    std::lock_guard lock(host.mutex);
    if (host.zone && host.setting == setting) return *host.zone;
    delete icu::TimeZone::createDefault();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone || *zone == icu::TimeZone::getUnknown()) {
        host.zone = utc();
    } else {
        icu::UnicodeString id;
        zone->getID(id);
        host.zone = TimeZone(makeImpl(ICUSupport::toUTF8(id), zone.release()));
    }
    host.setting = std::move(setting);
    return *host.zone;
}

TimeZone TimeZone::utc() {
    static const TimeZone zone = *identifier("UTC");
    return zone;
}

const std::string& TimeZone::identifier() const { return impl_->identifier; }

int TimeZone::secondsFromGMT(const Date& date) const {
    int32_t rawOffset = 0, dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(ICUSupport::toUDate(date), false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) return 0;
    return (rawOffset + dstOffset) / 1000;
}

bool TimeZone::isDaylightSavingTime(const Date& date) const {
    int32_t rawOffset = 0, dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(ICUSupport::toUDate(date), false, rawOffset, dstOffset, status);
    return U_SUCCESS(status) && dstOffset != 0;
}

} // namespace Foundation
