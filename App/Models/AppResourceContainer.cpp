/*
 * Turns a content document into the app's typed tables and sorted lists. Reading goes through the
 * registered record types first, and the raw result is then split into one field per kind. An
 * error at either stage is returned in place of a container, so callers never receive a partly
 * filled one.
 */
#include "App/Models/AppResourceContainer.hpp"

#include <algorithm>

using Mivell::Models::RemoteContents::ExpirationType;

tl::expected<AppResourceContainer, Mivell::RemoteContents::Error>
AppResourceContainer::remoteContents(const Mivell::RawResourcesContainer& raw) {
    constexpr auto all = ExpirationType::all;
    AppResourceContainer c;
    // Each fetch takes every item of its kind; the first kind that the raw
    // contents cannot give ends the construction with its error.
    auto fetch = [&](auto& field, auto result) -> bool {
        if (!result) return false;
        field = std::move(*result);
        return true;
    };
    std::optional<Mivell::RemoteContents::Error> failure;
    // Keeps the first failure and ignores what follows: if poses and tags both fail, the error for
    // poses is returned. The argument is evaluated before the call, so later kinds are still read
    // from the raw contents, just not stored.
    auto step = [&](auto& field, auto result) {
        if (failure) return;
        if (!result) {
            failure = result.error();
            return;
        }
        fetch(field, std::move(result));
    };
    step(c.focuses, raw.resources<Models::Focus>(all));
    step(c.poses, raw.resources<Models::Pose>(all));
    step(c.posePositions, raw.appDefinedValues<Models::PosePosition>(all));
    step(c.poseTypes, raw.appDefinedValues<Models::PoseType>(all));
    step(c.sequences, raw.resources<Models::Sequence>(all));
    step(c.dailyClasses, raw.appDefinedValues<Models::DailyClass>(all));
    step(c.ambientSounds, raw.resources<Models::AmbientSound>(all));
    step(c.notifications, raw.appDefinedValues<Models::Notification>(all));
    step(c.tags, raw.appDefinedValues<Models::Tag>(all));
    step(c.sequenceTypes, raw.resources<Models::SequenceType>(all));
    step(c.skeletons, raw.resources<Models::Skeleton>(all));
    step(c.sortedAmbientSounds, raw.sortedResources<Models::AmbientSound>(all));
    step(c.sortedFocuses, raw.sortedResources<Models::Focus>(all));
    // Checked before the notifications are sorted, so an error from any kind above takes
    // precedence.
    if (failure) return tl::unexpected(*failure);

    // Notifications are read a second time, now as resources, because the table above holds them
    // as plain values while the sorted list needs the resource form.
    auto notifications = raw.resources<Models::Notification>(all);
    if (!notifications) return tl::unexpected(notifications.error());
    // Moved into a vector because `std::sort` needs random access; the identifier stays beside
    // each item as the sort key.
    std::vector<std::pair<Mivell::Models::RemoteContents::ID, Mivell::Resource<Models::Notification>>> pairs(
        std::make_move_iterator(notifications->begin()), std::make_move_iterator(notifications->end()));
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first.rawValue < b.first.rawValue; });
    c.sortedNotifications.reserve(pairs.size());
    for (auto& pair : pairs) c.sortedNotifications.push_back(std::move(pair.second));
    return c;
}

// Every type requested in `remoteContents` is listed here. A new kind needs an entry in this list
// as well as a step there.
const std::vector<Mivell::RegisteredResource>& AppResourceContainer::registeredResources() {
    using Mivell::RegisteredResource;
    static const std::vector<RegisteredResource> types = {
        RegisteredResource::of<Models::AmbientSound>(), RegisteredResource::of<Models::DailyClass>(),
        RegisteredResource::of<Models::Focus>(),        RegisteredResource::of<Models::SequenceType>(),
        RegisteredResource::of<Models::Tag>(),          RegisteredResource::of<Models::Pose>(),
        RegisteredResource::of<Models::PosePosition>(), RegisteredResource::of<Models::PoseType>(),
        RegisteredResource::of<Models::Sequence>(),     RegisteredResource::of<Models::Skeleton>(),
        RegisteredResource::of<Models::Notification>(),
    };
    return types;
}

tl::expected<AppResourceContainer, Mivell::RemoteContents::Error>
AppResourceContainer::read(const Mivell::ContentDocument& content, double referenceTimestamp) {
    // The second stage runs only when reading succeeds; a reading error passes through unchanged.
    return Mivell::RemoteContentReading::readResources(content, registeredResources(), referenceTimestamp)
        .and_then([](const Mivell::RawResourcesContainer& raw) { return remoteContents(raw); });
}
