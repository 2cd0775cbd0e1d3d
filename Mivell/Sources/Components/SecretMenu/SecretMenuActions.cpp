/*
 * Holds the state changes and side effects that drive the secret menu and its floating button. The
 * updaters only flip flags in the state; OnSecretMenuVisibilityStateChange reacts to a changed
 * flag and dispatches the side effects that bring the screen and the button in line. Those side
 * effects read the state afresh when they run, so the flags decide what is shown and not the order
 * of the dispatches. Execute runs the action of a tapped row, and FetchSecretMenuExperiments
 * converts the downloaded experiments into the menu's own models.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuItemsFetching.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"

namespace Mivell {

// A missing manager, a manager of another type and a provider that returns null all end in the
// same fatal error, so callers use the result without a null check. The function members inside
// the services may still be empty and are tested where they are used.
std::shared_ptr<const SecretMenuServices> secretMenuServices(const MivellSideEffectContext& context) {
    auto manager = context.managerProvider().mivellManager();
    const auto* provider = dynamic_cast<const SecretMenuServicesProvider*>(manager.get());
    auto services = provider ? provider->secretMenuServices() : nullptr;
    if (!services)
        Logger::fatal("The framework manager offers no secret-menu services", Logger::MivellCategory::secretMenu);
    return services;
}

const Foundation::CodingKeys<Models::SecretMenu::Segment>& Models::SecretMenu::Segment::codingKeys() {
    static const Foundation::CodingKeys<Segment> keys{{"name", &Segment::name}, {"weight", &Segment::weight}};
    return keys;
}

const Foundation::CodingKeys<Models::SecretMenu::Experiment>& Models::SecretMenu::Experiment::codingKeys() {
    // The strings are the keys of the coded form, so changing one changes the data format. Only
    // "min_build_number" is spelled differently from its member.
    static const Foundation::CodingKeys<Experiment> keys{{"name", &Experiment::name},
                                                         {"description", &Experiment::description},
                                                         {"min_build_number", &Experiment::minBuildNumber},
                                                         {"countries", &Experiment::countries},
                                                         {"segments", &Experiment::segments}};
    return keys;
}

const Foundation::CodingKeys<Models::SecretMenu::Experiments>& Models::SecretMenu::Experiments::codingKeys() {
    static const Foundation::CodingKeys<Experiments> keys{{"experiments", &Experiments::experiments}};
    return keys;
}

namespace SecretMenu {
namespace {

// The state must not be null, as it is dereferenced at once. The result is a reference, so callers
// keep the state alive while they read from it.
const SecretMenuState& slice(const Vornic::AnyState& state) {
    return AnyStateWithMivell::from(*state).internalMivellState().secretMenu();
}

} // namespace

Foundation::Error failedToDownloadExperiments() {
    return Foundation::Error("Mivell.SecretMenu.ExperimentError", 1, "Failed to download experiments");
}

// Blocks the calling thread until the action has finished. Only success or the error is passed on;
// a value the action produced is dropped.
tl::expected<void, Foundation::Error> dispatchAndWait(const MivellSideEffectContext& context, Vornic::DispatchablePtr action) {
    auto outcome = context.dispatch(std::move(action)).wait();
    if (!outcome) return tl::unexpected(std::move(outcome.error()));
    return {};
}

void SetSecretMenuVisibility::updateState(InternalMivellState& state) const {
    // Writing the value the flag already has makes no difference between the old and new state, so
    // shouldObserve gives false and no screen update follows. This is why a failed opening has to
    // clear the flag.
    state.secretMenu().isShowingSecretMenu = isShowingSecretMenu;
}

void ToggleSecretMenuVisibility::updateState(InternalMivellState& state) const {
    // Flips the value found when the update is applied, so two toggles in a row cancel out.
    state.secretMenu().isShowingSecretMenu = !state.secretMenu().isShowingSecretMenu;
}

void ToggleFABPinnedStatus::updateState(InternalMivellState& state) const {
    state.secretMenu().isFABPinned = !state.secretMenu().isFABPinned;
}

// Keeps only whether the visibility changed, not in which direction; UpdateSecretMenuUIVisibility
// finds that out from the current state.
OnSecretMenuVisibilityStateChange::OnSecretMenuVisibilityStateChange(const Vornic::AnyState& oldState,
                                                                     const Vornic::AnyState& newState)
    : didChangeSMVisibility(slice(oldState).isShowingSecretMenu != slice(newState).isShowingSecretMenu) {}

bool OnSecretMenuVisibilityStateChange::shouldObserve(const Vornic::AnyState& oldState, const Vornic::AnyState& newState) {
    const auto& before = slice(oldState);
    const auto& after = slice(newState);
    // A change of the pin alone passes this filter too, with didChangeSMVisibility false, so the
    // button is updated and the menu is left alone.
    return before.isFABPinned != after.isFABPinned || before.isShowingSecretMenu != after.isShowingSecretMenu;
}

Vornic::ObserverInterceptor::Observation OnSecretMenuVisibilityStateChange::observation() {
    return Vornic::ObserverInterceptor::Observation::onStateChange(
        &OnSecretMenuVisibilityStateChange::shouldObserve,
        {Vornic::DispatchableType::of<OnSecretMenuVisibilityStateChange>()});
}

tl::expected<void, Foundation::Error> OnSecretMenuVisibilityStateChange::sideEffect(
    const MivellSideEffectContext& context) const {
    if (didChangeSMVisibility) context.dispatch(UpdateSecretMenuUIVisibility());
    // Runs in both cases because the button depends on both flags: opening the menu hides a pinned
    // button and closing it brings the button back. Neither dispatch is awaited, so their failures
    // don't reach this result.
    context.dispatch(UpdateFABUIVisibility());
    return {};
}

tl::expected<void, Foundation::Error> UpdateSecretMenuUIVisibility::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    // Looks at the flag as it is now, not as it was when the change was observed. If the menu was
    // opened and closed again before this runs, it takes the hiding path.
    if (const auto state = context.getAnyStateWithMivell()(); !state->internalMivellState().secretMenu().isShowingSecretMenu) {
        if (services->hideMenu) services->hideMenu();
        return {};
    }
    // Whatever stops the opening clears the flag again, so that the next
    // activation is a change and opens the menu.
    auto giveUp = [&](Foundation::Error error) -> tl::expected<void, Foundation::Error> {
        // This is itself a visibility change, so the observer leads back to this side effect,
        // which then takes the hiding path. The original error is still what the caller gets.
        context.dispatch(SetSecretMenuVisibility(false));
        return tl::unexpected(std::move(error));
    };
    // The fetches run one after another, each awaited, and the first failure ends the opening. The
    // level has to come first because the items are fetched for it.
    auto level = context.dispatch(FetchAccessLevel()).wait();
    if (!level) return giveUp(std::move(level.error()));
    auto title = context.dispatch(FetchSMTitle()).wait();
    if (!title) return giveUp(std::move(title.error()));
    auto items = context.dispatch(FetchSecretMenuItems(*level)).wait();
    if (!items) return giveUp(std::move(items.error()));
    if (!services->showMenu)
        return giveUp(Foundation::Error("Mivell.SecretMenu", 2, "There is no screen to present the secret menu on"));
    services->showMenu(*level, *title, std::move(*items));
    return {};
}

tl::expected<std::string, Foundation::Error> FetchSMTitle::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    std::vector<std::string> parts;
    if (services->shortVersion)
        if (auto version = services->shortVersion()) parts.push_back(*version);
    if (services->buildNumber)
        if (auto build = services->buildNumber()) parts.push_back(*build);
    if (services->appName) parts.push_back(services->appName());
    std::string title;
    // The separator goes in only once the title has text, so absent parts leave no stray dashes:
    // "2.1", "340" and "Demo" give "2.1 - 340 - Demo", and without a build number "2.1 - Demo".
    for (const auto& part : parts) title += (title.empty() ? "" : " - ") + part;
    return title;
}

tl::expected<void, Foundation::Error> UpdateFABUIVisibility::sideEffect(const MivellSideEffectContext& context) const {
    const auto services = secretMenuServices(context);
    auto manager = services->secretMenuManager ? services->secretMenuManager() : nullptr;
    // Without a button there is nothing to update, which counts as success. The button's manager
    // exists only after installActivation ran with supportFAB set.
    if (!manager || !manager->fabManager) return {};
    // The state is read on the main thread, where the button changes: every
    // change of the pin or the menu runs this again, and these runs can reach
    // the main thread in any order. Read earlier, a run that read the state
    // before a change but got there after the run for that change would leave
    // the button as it was before the change.
    auto fab = manager->fabManager;
    auto currentState = context.getAnyStateWithMivell();
    // The block captures local variables by reference, so it must have finished before this method
    // returns.
    Mornel::mainThread([&] {
        const auto held = currentState(); // kept while `state` is read
        const auto& state = held->internalMivellState().secretMenu();
        // Of the four combinations only pinned with the menu closed shows the button; an open menu
        // hides it even when pinned.
        fab->setVisible(state.isFABPinned && !state.isShowingSecretMenu);
    });
    return {};
}

// Runs whichever kind of action the row holds, then presents the alert if there is one. An empty
// body is skipped and the alert still follows.
tl::expected<void, Foundation::Error> Execute::sideEffect(const MivellSideEffectContext& context) const {
    using Kind = Models::SecretMenu::ActionKind;
    if (const auto* perform = std::get_if<Kind::Perform>(&action.kind)) {
        if (perform->body) perform->body();
    } else if (const auto* dispatch = std::get_if<Kind::Dispatch>(&action.kind)) {
        // A failed dispatch ends here with its error, so the alert is not presented for an action
        // that didn't succeed.
        if (auto done = dispatchAndWait(context, dispatch->action); !done) return done;
    } else if (const auto* closure = std::get_if<Kind::DispatchClosure>(&action.kind)) {
        // The body receives a function that dispatches an action and waits for it, so it can run
        // several in sequence. Failures go back to the body, and the alert follows whatever they
        // were. The context is captured by value, which lets the body keep the function beyond
        // this call.
        if (closure->body)
            closure->body([context](Vornic::DispatchablePtr next) { return dispatchAndWait(context, std::move(next)); });
    }
    if (!alertModel) return {};
    // A failure to present the alert becomes the result of the whole side effect, even though the
    // action itself has already run.
    return secretMenuServices(context)->presentAlert(*alertModel);
}

tl::expected<Models::SecretMenu::Experiments, Foundation::Error> FetchSecretMenuExperiments::sideEffect(
    const MivellSideEffectContext& context) const {
    // The download can fail while the client is made or while the request is performed. Both write
    // the details to the log and give the caller the same general error, so the cause is found
    // only in the log.
    auto client = AugurelNetroveImpl::make(context);
    if (!client) {
        Logger::log("Augurel request failed with " + client.error().localizedDescription(), Logger::MivellCategory::secretMenu);
        return tl::unexpected(failedToDownloadExperiments());
    }
    auto downloaded = client->perform(client->factory().secretExperimentsRequest());
    if (!downloaded) {
        const auto error = downloaded.error().asError();
        Logger::log("Augurel request failed with " + downloaded.error().description() + ": " + error.localizedDescription(),
                    Logger::MivellCategory::secretMenu);
        return tl::unexpected(failedToDownloadExperiments());
    }
    Models::SecretMenu::Experiments experiments;
    for (const auto& backend : *downloaded) {
        // The members are filled by position, so this list must follow the order in which
        // Experiment declares them. The segments start empty and are added one by one below;
        // Segment is filled by position too.
        Models::SecretMenu::Experiment experiment{backend.name, backend.description, backend.minBuildNumber,
                                                  backend.availableCountries, {}};
        for (const auto& segment : backend.segments) experiment.segments.push_back({segment.name, segment.weight});
        experiments.experiments.push_back(std::move(experiment));
    }
    return experiments;
}

} // namespace SecretMenu
} // namespace Mivell
