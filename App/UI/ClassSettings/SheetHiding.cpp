/*
 * Runs a sheet's hide step now and queues its follow-up for when the hide animation has ended.
 */
#include "App/UI/ClassSettings/SheetHiding.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace ClassSettings {

void hideAfterShortDelay(const std::function<void()>& hideContent, std::function<void()> then) {
    if (hideContent) hideContent();
    // An empty `then` schedules nothing, while an empty `hideContent` still lets `then` run.
    if (!then) return;
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + shortHideDelay, std::move(then));
}

} // namespace ClassSettings
