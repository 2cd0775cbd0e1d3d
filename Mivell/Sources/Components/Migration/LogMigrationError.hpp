#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Components/Migration/MigrationModels.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <string>

namespace Mivell::Migration {

// Reports a migration's problems: logs them and sends the custom tracking
// event "MivellMigrationFailed" with the messages and the stored state's shape.
struct LogMigrationError : MivellSideEffect<void> {
    Error error;

    explicit LogMigrationError(Error error) : error(std::move(error)) {}

    // "migration failed with messages:" then one "- <message>" line per message.
    static std::string logText(const Error& error);
    // "messages": the messages as they are; "startingState": the JSON text of
    // the shape (key to size), or "Unable to obtain the starting state as string".
    static Tavlo::TavloDictionary trackingData(const Error& error);

    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace Mivell::Migration
