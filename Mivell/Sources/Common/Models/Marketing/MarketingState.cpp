/*
 * Gives the two enumerations their text forms and the state its JSON keys. One table per
 * enumeration serves both directions: toString goes from value to text and the FromString
 * functions from text to value. A new enumerator therefore needs one new row, and the two
 * directions cannot drift apart.
 */
#include "Mivell/Sources/Common/Models/Marketing/MarketingState.hpp"

namespace Mivell {
namespace {

using Coarse = MarketingState::CoarseConversionValue;
using Strategy = MarketingState::SKANStrategy;

constexpr std::pair<Coarse, std::string_view> coarseTexts[] = {
    {Coarse::low, "low"}, {Coarse::medium, "medium"}, {Coarse::high, "high"}};
constexpr std::pair<Strategy, std::string_view> strategyTexts[] = {
    {Strategy::old, "old"}, {Strategy::skan3, "skan3"}, {Strategy::skan4, "skan4"}};

} // namespace

std::string_view toString(Coarse value) { return Runtime::toRawText(coarseTexts, value); }
std::optional<Coarse> coarseConversionValueFromString(std::string_view text) { return Runtime::fromRawText(coarseTexts, text); }
std::string_view toString(Strategy value) { return Runtime::toRawText(strategyTexts, value); }
std::optional<Strategy> skanStrategyFromString(std::string_view text) { return Runtime::fromRawText(strategyTexts, text); }

const Foundation::CodingKeys<MarketingState>& MarketingState::codingKeys() {
    // Built on the first call and kept for the program's life, so the reference stays valid.
    // Renaming a field leaves its JSON key unchanged.
    static const Foundation::CodingKeys<MarketingState> keys{
        {"adNetworkConversionValue", &MarketingState::adNetworkFineValue},
        {"adNetworkCoarseValue", &MarketingState::adNetworkCoarseValue},
        {"skanStrategy", &MarketingState::_skanStrategy},
        {"hasReceivedASAAttributionToken", &MarketingState::hasReceivedASAAttributionToken},
    };
    return keys;
}

} // namespace Mivell
