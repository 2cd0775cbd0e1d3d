#pragma once

#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"

namespace Mivell {

// The tracking tasks over the customer-support, notification and review
// actions, each in its place of the framework's list.
ComponentTrackingTasks componentTrackingTasks();

} // namespace Mivell
