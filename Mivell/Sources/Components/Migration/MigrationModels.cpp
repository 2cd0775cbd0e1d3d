#include "Mivell/Sources/Components/Migration/MigrationModels.hpp"

#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

template <>
struct Foundation::RawRepresentable<Mivell::Migration::UserAppPreference>
    : Runtime::RawTextCoding<Mivell::Migration::UserAppPreference, Mivell::Migration::toString,
                                       Mivell::Migration::userAppPreferenceFromString> {};

namespace Mivell::Migration {
namespace {

constexpr std::pair<UserAppPreference, std::string_view> preferenceTexts[] = {
    {UserAppPreference::like, "like"},
    {UserAppPreference::dislike, "dislike"},
    {UserAppPreference::noPreference, "noPreference"}};

} // namespace

std::string_view toString(UserAppPreference value) { return Runtime::toRawText(preferenceTexts, value); }
std::optional<UserAppPreference> userAppPreferenceFromString(std::string_view text) {
    return Runtime::fromRawText(preferenceTexts, text);
}

std::map<std::string, std::size_t> rawStateShape(const VornicPersistence::RawState& rawState) {
    std::map<std::string, std::size_t> shape;
    Foundation::JSONWritingOptions options;
    options.fragmentsAllowed = true;
    for (const auto& [key, value] : rawState) {
        auto text = Foundation::JSONSerialization::string(value, options);
        shape.emplace(key, text ? text->size() : 0);
    }
    return shape;
}

Foundation::Decoded<ReviewState> ReviewState::decode(const Foundation::Decoder& decoder) {
    auto c = decoder.container();
    if (!c) return tl::unexpected(std::move(c.error()));
    ReviewState state;
    auto read = [&](std::string_view key, auto& field) -> Foundation::DecodeResult {
        using Field = std::decay_t<decltype(field)>;
        auto value = c->template decode<Field>(key);
        if (!value) return tl::unexpected(std::move(value.error()));
        field = std::move(*value);
        return {};
    };
    auto readIfPresent = [&](std::string_view key, auto& field) -> Foundation::DecodeResult {
        using Field = typename std::decay_t<decltype(field)>::value_type;
        auto value = c->template decodeIfPresent<Field>(key);
        if (!value) return tl::unexpected(std::move(value.error()));
        field = std::move(*value);
        return {};
    };
    for (auto result : {readIfPresent("lastReviewedVersion", state.lastReviewedVersion),
                        readIfPresent("lastAppVersion", state.lastAppVersion)})
        if (!result) return tl::unexpected(std::move(result.error()));
    if (auto r = read("userPreference", state.userPreference); !r) return tl::unexpected(std::move(r.error()));
    if (auto r = readIfPresent("lastRequestTimestamp", state.lastRequestTimestamp); !r) return tl::unexpected(std::move(r.error()));
    if (auto r = read("feedbackSelectedReasons", state.feedbackSelectedReasons); !r) return tl::unexpected(std::move(r.error()));
    if (auto r = read("softTriggerCount", state.softTriggerCount); !r) return tl::unexpected(std::move(r.error()));
    if (auto r = read("hardTriggerCount", state.hardTriggerCount); !r) return tl::unexpected(std::move(r.error()));
    if (auto r = read("forceFlow", state.forceFlow); !r) return tl::unexpected(std::move(r.error()));
    if (auto r = read("requestsCurrentVersionCount", state.requestsCurrentVersionCount); !r)
        return tl::unexpected(std::move(r.error()));
    return state;
}

Mivell::ReviewState ReviewState::frameworkReviewState() const {
    Mivell::ReviewState review;
    review.lastReviewedVersion = lastReviewedVersion;
    review.lastAppVersion = lastAppVersion;
    switch (userPreference) {
    case UserAppPreference::like: review.userPreference = Mivell::ReviewState::UserPreference::like; break;
    case UserAppPreference::dislike: review.userPreference = Mivell::ReviewState::UserPreference::dislike; break;
    case UserAppPreference::noPreference: review.userPreference = Mivell::ReviewState::UserPreference::noPreference; break;
    }
    review.lastRequestDate = lastRequestTimestamp;
    review.softTriggerCount = softTriggerCount;
    review.hardTriggerCount = hardTriggerCount;
    review.shouldBypassTriggerCount = forceFlow;
    review.requestsCountInCurrentVersion = requestsCurrentVersionCount;
    return review;
}

} // namespace Mivell::Migration
