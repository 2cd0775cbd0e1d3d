/*
 * Turns a set-up answer from the backend into framework state and event registrations.
 * RefreshAnyState drives the untyped path: it dispatches UpdateAnyState, waits, and only then
 * dispatches AddTavloEvents. UpdateAnyState::apply does the writing and is shared with the typed
 * update, so both kinds of answer fill the slices alike. Numbers pass through the clamp functions
 * and the terms date through effectiveDate on the way in, so unusable input becomes a fixed
 * fallback and does not fail the refresh.
 */
#include "Mivell/Sources/Components/Augurel/AugurelRefreshStateDispatchables.hpp"

#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <set>

namespace Mivell {

// Callers dereference the result without a test, which relies on the fatal log call not returning
// when the cast gives null.
std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context) {
    auto internal = std::dynamic_pointer_cast<InternalMivellManager>(context.managerProvider().mivellManager());
    if (!internal)
        Logger::fatal("The MivellManager does not conform to InternalMivellManager", Logger::MivellCategory::generic);
    return internal;
}

std::shared_ptr<const AugurelEnvironment> augurelEnvironment(const MivellSideEffectContext& context) {
    return internalManager(context)->augurelEnvironment();
}

namespace AugurelRefreshStateDispatchables {
namespace {

// Reads exactly count decimal digits, so signs and spaces are refused. For "05" the value goes 0,
// then 0 * 10 + 5 = 5. On failure value may hold a partial number and must not be used.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    if (from + count > text.size()) return false;
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // can hold for non-ASCII bytes.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

// Every refusal gives the distant past, so callers get a date in all cases and cannot tell
// malformed text from missing text.
Foundation::Date effectiveDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS then Z or ±HH:MM.
    int year, month, day, hour, minute, second;
    // The length test must stay first: 20 is the 19 characters of date and time plus at least "Z",
    // and it makes the fixed positions below valid to index.
    if (text.size() < 20 || !digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
        !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return Foundation::Date::distantPast();
    int offset = 0;
    // The zone must start right after the seconds, so fractional seconds such as ".500Z" are
    // refused.
    const std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int hours, minutes;
        if (!digits(zone, 1, 2, hours) || !digits(zone, 4, 2, minutes) || hours > 23 || minutes > 59)
            return Foundation::Date::distantPast();
        // The offset is in seconds east of UTC: "+02:00" gives (2 * 60 + 0) * 60 = 7200, and
        // "-02:00" gives -7200.
        offset = (hours * 60 + minutes) * 60 * (zone[0] == '-' ? -1 : 1);
    } else {
        return Foundation::Date::distantPast();
    }
    // Second 60 is let through for leap seconds; timegm then carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return Foundation::Date::distantPast();
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so May 2021 is stored as 121 and 4.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the device's own time zone.
    const std::time_t utc = timegm(&parts);
    // A day past the month's end (31 April) comes back normalised: refused.
    std::tm check{};
    gmtime_r(&utc, &check);
    // 31 April becomes 1 May, and 1 differs from 31. A leap second at 23:59:60 also moves to the
    // next day and is refused.
    if (check.tm_mday != day) return Foundation::Date::distantPast();
    // Subtracting turns local time into UTC: 10:00 at +02:00 less 7200 seconds is 08:00.
    return Foundation::Date::timeIntervalSince1970(static_cast<double>(utc) - offset);
}

std::int64_t clampedTriggerFactor(std::int64_t factor) { return std::max<std::int64_t>(factor, 1); }
// A negative factor becomes 1 and not 0, because 0 has a meaning of its own: -3 gives 1, 0 stays
// 0.
std::int64_t clampedSoftTriggerFactor(std::int64_t factor) { return factor < 0 ? 1 : factor; }
double clampedChance(double chance) { return std::isfinite(chance) ? std::clamp(chance, 0.0, 1.0) : 0.0; }
double clampedInterval(double seconds) { return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0; }

void UpdateAnyState::apply(InternalMivellState& state, const Augurel::AnySetupResponse& response) {
    const auto& settings = response.mivellSettings;
    const auto& user = response.userModel;
    const auto& notifications = response.legalNotifications;

    // The values are matched to fields by position, and the two factors share a type, so a swapped
    // order would compile unnoticed.
    state.review()._configuration =
        ReviewState::Configuration{clampedSoftTriggerFactor(settings.softTriggersFactor),
                                   clampedTriggerFactor(settings.hardTriggersFactor),
                                   std::max<std::int64_t>(settings.reviewMaxRequestsPerVersion, 0),
                                   clampedInterval(settings.reviewMinTimeBetweenRequests),
                                   settings.reviewSkipSurvey,
                                   clampedChance(settings.reviewShowNativePromptChance)};

    // The list is rebuilt from the answer, so an experiment it no longer names disappears from the
    // state.
    std::vector<ExperimentsState::Experiment> experiments;
    for (const auto& [name, segment] : settings.experiments) experiments.push_back({name, segment});
    state.experiments()._experiments = std::move(experiments);
    state.experiments()._isBaselineUser = settings.isBaselineUser;

    state.authentication()._user = Models::Authentication::User{{user.id}, user.isQuillferner, settings.isTestFlight};
    state.authentication()._encryption =
        Mornel::LateInit<Models::Authentication::Encryption>(Models::Authentication::Encryption{
            settings.encryptionAlgorithm, settings.encryptionKeyID, settings.encryptionPublicKey});

    // A refresh replaces both documents; only the skipped terms version is
    // this device's own and survives it.
    std::optional<std::string> lastSkipped;
    // Must be read before the assignment below overwrites the old terms; on a first refresh there
    // are none and it stays empty.
    if (state.legal().termsOfService.isPresent()) lastSkipped = state.legal().termsOfService->lastSkippedVersion;
    state.legal().termsOfService = Models::Legal::TermsOfService{
        settings.tosURL, settings.tosVersion, effectiveDate(settings.tosEffectiveDateString),
        user.termsOfService.lastAcceptedVersion, notifications.shouldNotifyTermsOfService, lastSkipped};
    state.legal().privacyNotice = Models::Legal::PrivacyNotice{settings.pnURL, settings.pnVersion,
                                                               user.privacyNotice.lastAcknowledgedVersion,
                                                               notifications.shouldNotifyPrivacyPolicy};

    state.marketing()._skanStrategy = settings.skanStrategy;
    state.forceUpdaterState().minRequiredBuildVersion = settings.minRequiredBuildVersion;
}

Foundation::Date now(const MivellSideEffectContext& context) {
    auto environment = augurelEnvironment(context);
    return environment->now ? environment->now() : Foundation::Date::now();
}

tl::expected<void, Foundation::Error> AddTavloEvents::sideEffect(const MivellSideEffectContext& context) const {
    auto tavlo = internalManager(context)->tavlo();
    // Building a set drops repeated names, so a list of "a", "b", "a" registers two events.
    tavlo->addTechnicalEvents(std::set<std::string>(mivellSettings.tavloTecnicalEvents.begin(),
                                                    mivellSettings.tavloTecnicalEvents.end()));
    tavlo->addProfilingOnlyEvents(std::set<std::string>(mivellSettings.tavloProfilingOnlyEvents.begin(),
                                                        mivellSettings.tavloProfilingOnlyEvents.end()));
    return {};
}

tl::expected<void, Foundation::Error> RefreshAnyState::sideEffect(const MivellSideEffectContext& context) const {
    // The update goes first, and its failure ends the action with no events registered. A failure
    // of the second dispatch leaves the new state in place.
    if (auto updated = context.dispatch(UpdateAnyState(response)).wait(); !updated) return updated;
    return context.dispatch(AddTavloEvents(response.mivellSettings)).wait();
}

} // namespace AugurelRefreshStateDispatchables
} // namespace Mivell
