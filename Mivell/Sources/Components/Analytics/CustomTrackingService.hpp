#pragma once

// The interface an app's own tracking service implements to be listed among
// the analytics' tracking services (TrackingServiceKind::custom).
#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/TrackingService.hpp"
