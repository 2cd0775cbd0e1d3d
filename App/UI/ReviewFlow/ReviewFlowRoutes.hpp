#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The review flow's routes, for the app's route tables: show "reviewFlow"
// presents the step of its context (a ReviewFlowLogic::Context; anything else
// stops the program) over the screen in front, through the transition
// library; hide "reviewFlow" removes every step at once.
namespace ReviewFlow {

Sardel::NavigationInstruction showReviewFlowInstruction(const std::shared_ptr<Vornic::AnyStore>& store);
Sardel::NavigationInstruction hideReviewFlowInstruction();

} // namespace ReviewFlow
