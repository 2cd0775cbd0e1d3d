#include "App/State/MessageState.hpp"

namespace Models {

const Foundation::CodingKeys<MessageState>& MessageState::codingKeys() {
    static const Foundation::CodingKeys<MessageState> keys{
        {"currentMessageEvent", &MessageState::currentMessageEvent},
        {"previousMessageEventType", &MessageState::previousMessageEventType},
        {"previousMessageEventTimestamp", &MessageState::previousMessageEventTimestamp},
        {"previousPositiveMessageEventType", &MessageState::previousPositiveMessageEventType},
        {"previousPositiveMessageEventTimestamp", &MessageState::previousPositiveMessageEventTimestamp},
        {"previousPositiveMessageClassType", &MessageState::previousPositiveMessageClassType},
        {"classCompletedMorningCounter", &MessageState::classCompletedMorningCounter},
        {"classCompletedAfternoonCounter", &MessageState::classCompletedAfternoonCounter},
        {"classCompletedEveningCounter", &MessageState::classCompletedEveningCounter},
        {"classCompletedNightCounter", &MessageState::classCompletedNightCounter},
        {"classTypeToRecommend", &MessageState::classTypeToRecommend},
    };
    return keys;
}

std::optional<MessageState::MessageCounter> messageCounterFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<MessageState::MessageCounter>(rawValue);
}

} // namespace Models
