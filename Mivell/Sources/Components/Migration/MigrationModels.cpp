/*
 * Reads the review record of the earlier storage format and converts it to the framework's own,
 * and measures a raw state for error reports. The coding keys and the preference texts describe
 * stored data, so they must keep matching what was written. Decoding fills a ReviewState through
 * them, and frameworkReviewState then copies its values across.
 */
#include "Mivell/Sources/Components/Migration/MigrationModels.hpp"

#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

// Lets the JSON coding treat the preference as its text, using the two conversion functions below.
template <>
struct Foundation::RawRepresentable<Mivell::Migration::UserAppPreference>
    : Runtime::RawTextCoding<Mivell::Migration::UserAppPreference, Mivell::Migration::toString,
                                       Mivell::Migration::userAppPreferenceFromString> {};

namespace Mivell::Migration {
namespace {

// One table serves both directions, so a text and its value cannot drift apart.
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
    // Top-level values may be plain strings or numbers, which JSON writing refuses unless
    // fragments are allowed.
    options.fragmentsAllowed = true;
    for (const auto& [key, value] : rawState) {
        auto text = Foundation::JSONSerialization::string(value, options);
        // A value that cannot be written is listed with size 0 rather than left out. The string
        // like counts 6 bytes with its quotes, the number 42 counts 2.
        shape.emplace(key, text ? text->size() : 0);
    }
    return shape;
}

const Foundation::CodingKeys<ReviewState>& ReviewState::codingKeys() {
    // Built once on first use; the reference returned stays valid afterwards.
    static const Foundation::CodingKeys<ReviewState> keys{
        {"lastReviewedVersion", &ReviewState::lastReviewedVersion},
        {"lastAppVersion", &ReviewState::lastAppVersion},
        {"userPreference", &ReviewState::userPreference},
        {"lastRequestTimestamp", &ReviewState::lastRequestTimestamp},
        {"feedbackSelectedReasons", &ReviewState::feedbackSelectedReasons},
        {"softTriggerCount", &ReviewState::softTriggerCount},
        {"hardTriggerCount", &ReviewState::hardTriggerCount},
        {"forceFlow", &ReviewState::forceFlow},
        {"requestsCurrentVersionCount", &ReviewState::requestsCurrentVersionCount},
    };
    return keys;
}

Mivell::ReviewState ReviewState::frameworkReviewState() const {
    Mivell::ReviewState review;
    review.lastReviewedVersion = lastReviewedVersion;
    review.lastAppVersion = lastAppVersion;
    // The two enums are separate types, so they are matched by name and do not depend on sharing
    // numeric values.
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
