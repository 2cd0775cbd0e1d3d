/*
 * Holds the onboarding answers as mostly optional fields, where a missing value means the question
 * is still open. The step reached is computed from them on request. The specializations at the end
 * connect the two enums to the coding layer, genders as text and steps as integers, by way of the
 * free functions declared before them.
 */
#pragma once

#include "App/Models/Level.hpp"
#include "App/State/Coach.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mivell {
// A forward declaration is enough, since reflectFields takes the class only by reference.
class ReflectedFields;
}

namespace Models {

// The answers of the chat-style onboarding. Coded under the field names;
// absent answers are left out.
struct OnboardingData {
    enum class Gender { female, male };
    static constexpr std::array<Gender, 2> allGenders{Gender::female, Gender::male};

    // The step the user has reached, ordered by raw value.
    enum class OnboardingState {
        // The numbers are the coded form of a step, so existing ones should keep their meaning.
        toBeStarted = 0,
        coachSelected = 1,
        nameSet = 2,
        genderSet = 3,
        birthYearSet = 4,
        experienceSet = 5,
        classAttendedSet = 6,
        coursePicked = 7,
        classDurationSet = 8,
    };

    bool passed = false;
    std::optional<Coach> chosenCoach;
    std::optional<std::string> name;
    std::optional<Gender> gender;
    std::optional<std::int64_t> birthYear;
    std::optional<UserLevel> level;
    // Three states: not asked yet, no, and yes.
    std::optional<bool> classAttended;
    // Not optional, so false stands both for not reached and for not picked; onboardingState
    // counts it only when true.
    bool coursePicked = false;
    std::optional<ClassDuration> classDuration;

    // The latest step answered, whatever came before it.
    OnboardingState onboardingState() const;

    static const Foundation::CodingKeys<OnboardingData>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const OnboardingData&, const OnboardingData&) = default;
};

std::string_view toString(OnboardingData::Gender gender);
std::optional<OnboardingData::Gender> genderFromString(std::string_view text);
std::optional<OnboardingData::OnboardingState> onboardingStateFromRawValue(long long rawValue);
inline int rawValue(OnboardingData::OnboardingState state) { return static_cast<int>(state); }

} // namespace Models

// Has to be visible wherever a Gender is coded, because a specialization must be declared before
// its first use.
template <>
struct Foundation::RawRepresentable<Models::OnboardingData::Gender> {
    using RawValue = std::string;
    static std::string rawValue(Models::OnboardingData::Gender value) { return std::string(Models::toString(value)); }
    static std::optional<Models::OnboardingData::Gender> fromRawValue(const std::string& raw) {
        return Models::genderFromString(raw);
    }
};

template <>
struct Foundation::RawRepresentable<Models::OnboardingData::OnboardingState> {
    using RawValue = std::int64_t;
    // The Models:: qualifier is needed: a bare rawValue would find this member function first and
    // call itself without end.
    static std::int64_t rawValue(Models::OnboardingData::OnboardingState value) { return Models::rawValue(value); }
    static std::optional<Models::OnboardingData::OnboardingState> fromRawValue(std::int64_t raw) {
        return Models::onboardingStateFromRawValue(raw);
    }
};
