/*
 * Defines the value the legal-update view draws from: two document links, which of them changed,
 * and whether a request is running.
 */
#pragma once

#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace LegalUpdate {

// The documents the screen opens with; fixed for its life.
using LegalUpdateLS = LegalLogic::LegalUpdateLS;

struct LegalUpdateVM {
    // make() fills the fields by position, and neighbours share a type, so swapping two would
    // compile and mix up the documents.
    Foundation::URL pnURL;
    Foundation::URL tosURL;
    bool isPnUpdate = false;
    bool isTosUpdate = false;
    bool isLoading = false;

    static std::optional<LegalUpdateVM> make(const AppState* state, const LegalUpdateLS& local);
    friend bool operator==(const LegalUpdateVM&, const LegalUpdateVM&) = default;
};

} // namespace LegalUpdate
