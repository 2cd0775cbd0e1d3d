/*
 * Runs the launch screen from set-up to the loading stage. Each view model update first settles
 * which error to remember in the local state, then starts loading if the set-up is ready and
 * loading has not been started yet. A failed load sets `loadingFailed`; the retry tap clears it
 * and loads again.
 */
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"

#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/Log.hpp"

AppSetupVC::AppSetupVC(std::shared_ptr<Vornic::AnyStore> store, AppSetupLS localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {}

void AppSetupVC::setupInteraction() {
    // The view keeps this closure, so a strong reference back to the controller would form a
    // cycle.
    std::weak_ptr<Foundation::NSObject> weak = weak_from_this();
    modellableView()->didTapRetry = [weak] {
        auto self = std::dynamic_pointer_cast<AppSetupVC>(weak.lock());
        // Clearing the flag before loading makes further taps do nothing until another failure
        // sets it.
        if (!self || !self->localState().loadingFailed) return;
        self->updateLocalState([](AppSetupLS& local) { local.loadingFailed = false; });
        self->loadApp();
    };
}

std::optional<Mivell::Models::AppSetup::Error> AppSetupVC::keptError(const std::optional<AppSetupVM>& old,
                                                                     const AppSetupVM& current,
                                                                     std::optional<Mivell::Models::AppSetup::Error> kept) {
    const auto& status = current.appSetupState;
    if (status.isReady()) {
        // Only the step into ready drops the error. Failing with A and then loading keeps A on
        // screen; reaching ready clears it.
        if (!old || !old->appSetupState.isReady()) return std::nullopt;
        return kept;
    }
    if (status.isLoading()) return kept;
    const auto& error = status.error();
    if (old && old->appSetupState.isFailed() && old->appSetupState.error() == error) return kept;
    // A failure that carries no error leaves the earlier one in place.
    return error ? error : kept;
}

void AppSetupVC::didUpdate(const std::optional<AppSetupVM>& oldModel) {
    // The model is copied first, so the start decision rests on this update even if writing the
    // local state changes the current model.
    const auto model = viewModel();
    updateLastError(oldModel);
    startAppIfReady(model);
}

void AppSetupVC::updateLastError(const std::optional<AppSetupVM>& old) {
    const auto& current = viewModel();
    if (!current) return;
    auto kept = keptError(old, *current, localState().lastError);
    // Writing only on a real change avoids needless updates, and a loop if the write leads back
    // here.
    if (kept != localState().lastError) updateLocalState([&](AppSetupLS& local) { local.lastError = std::move(kept); });
}

void AppSetupVC::startAppIfReady(const std::optional<AppSetupVM>& model) {
    if (!model || !model->appSetupState.isReady() || appStarted_) return;
    // Set before the dispatch, so an update arriving meanwhile cannot start a second load; a retry
    // calls `loadApp` directly and is not held back.
    appStarted_ = true;
    loadApp();
}

void AppSetupVC::loadApp() {
    std::weak_ptr<Foundation::NSObject> weak = weak_from_this();
    anyStore()->dispatch(LoadingLogic::LoadApp()).promise().forwardResult([weak](auto result) {
        if (result) return;
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "AppSetup",
                            "Loading the app failed: " + result.error().localizedDescription());
        // The local state drives the view, so the failure is recorded on the main queue, and only
        // if the controller still exists.
        Dispatch::DispatchQueue::main().async([weak] {
            if (auto self = std::dynamic_pointer_cast<AppSetupVC>(weak.lock()))
                self->updateLocalState([](AppSetupLS& local) { local.loadingFailed = true; });
        });
    });
}

void AppSetupVC::viewDidAppear(bool animated) {
    ViewControllerWithLocalState::viewDidAppear(animated);
    anyStore()->dispatch(CoachMessageLogic::TriggerEvent(CoachMessageLogic::ObservedEventName::appSetupDisplayed, {},
                                                         Foundation::Date::now()));
}
