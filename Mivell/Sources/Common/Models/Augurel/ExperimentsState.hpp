#pragma once

#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Mivell {

class ReflectedFields;

// The backend's experiments and whether the user is in the baseline. Keys
// "experiments" and "isBaselineUser", both required, each null while not set.
struct ExperimentsState {
    struct Experiment {
        std::string name;
        std::int64_t segment = 0;

        static const Foundation::CodingKeys<Experiment>& codingKeys();
        void reflectFields(ReflectedFields& fields) const;
        friend bool operator==(const Experiment&, const Experiment&) = default;
    };

    Mornel::LateInit<std::vector<Experiment>> _experiments;
    Mornel::LateInit<bool> _isBaselineUser;

    static const Foundation::CodingKeys<ExperimentsState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const ExperimentsState&, const ExperimentsState&) = default;
};

} // namespace Mivell
