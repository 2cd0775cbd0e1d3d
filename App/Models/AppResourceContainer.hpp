#pragma once

#include "App/Models/Focus.hpp"
#include "App/Models/Pose.hpp"
#include "App/Models/Sequence.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RawResourcesContainer.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentReading.hpp"

#include <tl/expected.hpp>

#include <vector>

// The app's typed view of the downloaded content: one table per kind, keyed by
// content identifier, holding every item whatever its dates, and three lists.
struct AppResourceContainer {
    template <class T>
    using Resources = Mivell::ResourceTable<T>;
    template <class T>
    using Values = Mivell::ValueTable<T>;

    Resources<Models::Focus> focuses;
    Resources<Models::Pose> poses;
    Values<Models::PosePosition> posePositions;
    Values<Models::PoseType> poseTypes;
    Resources<Models::Sequence> sequences;
    Values<Models::DailyClass> dailyClasses;
    Resources<Models::AmbientSound> ambientSounds;
    Values<Models::Notification> notifications;
    Values<Models::Tag> tags;
    Resources<Models::SequenceType> sequenceTypes;
    Resources<Models::Skeleton> skeletons;
    // Newest release first, then by identifier.
    std::vector<Mivell::Resource<Models::AmbientSound>> sortedAmbientSounds;
    std::vector<Mivell::Resource<Models::Focus>> sortedFocuses;
    // By identifier text ("1", "10", "2").
    std::vector<Mivell::Resource<Models::Notification>> sortedNotifications;

    // The empty container, before any content has been loaded.
    AppResourceContainer() = default;

    // The container filled from a content load. A kind missing from the raw
    // contents gives that kind's error.
    static tl::expected<AppResourceContainer, Mivell::RemoteContents::Error>
    remoteContents(const Mivell::RawResourcesContainer& raw);

    // The eleven record types the app registers, in registration order.
    static const std::vector<Mivell::RegisteredResource>& registeredResources();

    // Reads a content document with the registered types at `referenceTimestamp`
    // (seconds since 1970) and fills a container from it.
    static tl::expected<AppResourceContainer, Mivell::RemoteContents::Error>
    read(const Mivell::ContentDocument& content, double referenceTimestamp);

    friend bool operator==(const AppResourceContainer&, const AppResourceContainer&) = default;
};
