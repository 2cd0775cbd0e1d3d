#pragma once

#include "App/Models/ZaveClass.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"

#include <cstdint>
#include <optional>

namespace Player {

// What only the class screen knows: the position, the duration and the
// loading, error, seeking and dragging flags. The controller is its only writer.
struct LiveLocalState {
    std::optional<Models::ZaveClass> zaveClass;
    bool isVideoEnded = false;
    bool isVideoLoading = true;
    bool hasError = false;
    std::optional<AVFoundation::CMTime> computedClassDuration;
    bool shouldLeaveClass = false;
    bool videoIsSeeking = false;
    double currentVideoTime = 0;
    double soughtVideoTime = 0;
    bool isDraggingSeekbar = false;
    std::optional<std::int64_t> sequenceIndexToRestore;
    std::optional<double> timeInSequenceToRestore;
    double maxTimeReached = 0;
};

} // namespace Player
