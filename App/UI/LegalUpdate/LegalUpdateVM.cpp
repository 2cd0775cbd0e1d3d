/*
 * Builds the screen's model from the fixed local state plus one live value, the consent loading
 * flag; a null state gives no model.
 */
#include "App/UI/LegalUpdate/LegalUpdateVM.hpp"


#include <algorithm>

namespace LegalUpdate {

std::optional<LegalUpdateVM> LegalUpdateVM::make(const AppState* state, const LegalUpdateLS& local) {
    if (!state) return std::nullopt;
    return LegalUpdateVM{local.pnUrl, local.tosUrl, local.isPnUpdate, local.isTosUpdate,
                         state->consentState.isConsentLoading};
}

} // namespace LegalUpdate
