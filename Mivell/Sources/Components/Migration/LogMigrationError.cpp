/*
 * Turns a migration error into a log text and a tracking event. The side effect writes the log
 * first and then sends the event through the manager's tracking client, so the log line does not
 * depend on finding that manager.
 */
#include "Mivell/Sources/Components/Migration/LogMigrationError.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell::Migration {

std::string LogMigrationError::logText(const Error& error) {
    std::string text = "migration failed with messages:\n";
    for (std::size_t i = 0; i < error.messages.size(); ++i) {
        // The break goes before each message but the first, so messages a and b give the heading,
        // "- a" and "- b" with no line break at the end.
        if (i > 0) text += "\n";
        text += "- " + error.messages[i];
    }
    return text;
}

Tavlo::TavloDictionary LogMigrationError::trackingData(const Error& error) {
    std::vector<Tavlo::TavloValue> messages(error.messages.begin(), error.messages.end());
    Foundation::AnyJSON::Object shape;
    // The sizes become signed JSON numbers; the shape then travels as one JSON string, not as a
    // nested dictionary.
    for (const auto& [key, size] : error.initialState) shape.emplace(key, Foundation::AnyJSON(static_cast<long long>(size)));
    auto text = Foundation::JSONSerialization::string(Foundation::AnyJSON(std::move(shape)));
    return {{"messages", Tavlo::TavloValue(messages)},
            {"startingState", text ? Tavlo::TavloValue(*text) : Tavlo::TavloValue("Unable to obtain the starting state as string")}};
}

tl::expected<void, Foundation::Error> LogMigrationError::sideEffect(const MivellSideEffectContext& context) const {
    Logger::log(logText(error), Logger::MivellCategory::migration);
    // The cast gives null when the provider's manager is of another type.
    auto manager = std::dynamic_pointer_cast<InternalMivellManager>(context.managerProvider().mivellManager());
    if (!manager)
        Logger::fatal("The MivellManager does not conform to InternalMivellManager", Logger::MivellCategory::migration);
    manager->tavlo()->trackCustomEvent("MivellMigrationFailed", trackingData(error));
    return {};
}

} // namespace Mivell::Migration
