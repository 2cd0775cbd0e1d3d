#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"

#include <string>

namespace Mivell {

// Tells monitoring of a problem with saving the persisted state that the
// store works around (the persistence reports each kind once): an error event
// under "persistence" / "state_not_encodable" with the persistence's message.
struct ReportPersistenceProblem : MivellSideEffect<void> {
    std::string message;

    explicit ReportPersistenceProblem(std::string message) : message(std::move(message)) {}

    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace Mivell
