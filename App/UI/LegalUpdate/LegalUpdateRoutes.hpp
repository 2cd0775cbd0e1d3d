#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The legal-update screen's route, for the app's route tables: show
// "legalUpdate" presents the screen over the full screen; its context is the
// screen's LegalLogic::LegalUpdateLS (anything else stops the program).
namespace LegalUpdate {

Sardel::NavigationInstruction showLegalUpdateInstruction(const std::shared_ptr<Vornic::AnyStore>& store);

} // namespace LegalUpdate
