#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Mivell {

// The backend's experiments and whether the user is in the baseline. Keys
// "experiments" and "isBaselineUser", both required, each null while not set.
struct ExperimentsState {
    struct Experiment {
        std::string name;
        std::int64_t segment = 0;

        static const Foundation::CodingKeys<Experiment>& codingKeys();
        friend bool operator==(const Experiment&, const Experiment&) = default;
    };

    Mornel::LateInit<std::vector<Experiment>> _experiments;
    Mornel::LateInit<bool> _isBaselineUser;

    static const Foundation::CodingKeys<ExperimentsState>& codingKeys();
    friend bool operator==(const ExperimentsState&, const ExperimentsState&) = default;
};

} // namespace Mivell
