/*
 * Chooses the dependency record for a side effect and passes review triggers on to the framework.
 * The context's dependencies are cast to a provider interface at run time, and a failed cast leads
 * to a fallback record or, for reviews, to an error before anything is dispatched.
 */
#include "App/Logic/LogicDependencies.hpp"

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

LogicDependencies LogicDependencies::live() {
    LogicDependencies dependencies;
    dependencies.classGenerator = std::make_shared<ClassGenerator>();
    // Ostrel::cache() is called each time the function is invoked, so building the record does not
    // itself ask for the cache.
    dependencies.cache = [] { return Ostrel::cache(); };
    dependencies.globalScheduler = std::make_shared<Oclund::DispatchQueueScheduler>(Dispatch::DispatchQueue::global());
    return dependencies;
}

const LogicDependencies& logicDependencies(const Vornic::AnySideEffectContext& context) {
    if (auto provider = std::dynamic_pointer_cast<LogicDependenciesProvider>(context.anyDependencies()))
        return provider->logicDependencies();
    // Built on the first call that finds no provider; later such calls share its class generator.
    static const LogicDependencies live = LogicDependencies::live();
    return live;
}

namespace LogicSupport {

std::shared_ptr<const AppState> appState(const Vornic::AnySideEffectContext& context) {
    return Vornic::stateAs<AppState>(context.getAnyState());
}

} // namespace LogicSupport

namespace ReviewTrigger {

tl::expected<void, Foundation::Error> ProcessTrigger::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // A store without the framework (a screen's own test store) has no review flow.
    if (!std::dynamic_pointer_cast<Mivell::MivellManagerProvider>(context.anyDependencies()))
        return tl::unexpected(Foundation::Error("ReviewTrigger", 1, "The store has no review flow"));
    return LogicSupport::waitFor(context.dispatch(Mivell::Review::ProcessTrigger(trigger, delay)));
}

} // namespace ReviewTrigger
