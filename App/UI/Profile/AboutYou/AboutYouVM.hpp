#pragma once

#include "App/State/AppState.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The page that lists the name, birth year and gender and opens their sheets.
struct AboutYouVM {
    std::optional<std::string> name;
    std::optional<std::int64_t> birthYear;
    std::optional<Models::OnboardingData::Gender> gender;
    explicit AboutYouVM(const AppState& state);
    AboutYouVM() = default;
    friend bool operator==(const AboutYouVM&, const AboutYouVM&) = default;
};

struct AboutYouInfoVM {
    enum class InfoType { name, birthYear, gender };
    InfoType type = InfoType::name;
    std::string info;
    bool hasBottomBorder = true;
    friend bool operator==(const AboutYouInfoVM&, const AboutYouInfoVM&) = default;
};
