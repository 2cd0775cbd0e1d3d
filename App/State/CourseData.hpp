#pragma once

#include "App/Models/ZaveClass.hpp"
#include "Mornel/Sources/Core/RawKeyedCodableDictionary.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace Mivell {
class ReflectedFields;
}

namespace Models {

// The user's courses and the day's class. Tables are keyed by the course's
// focus id and coded as objects named by the id's text.
struct CourseData {
    // A course run has this many classes.
    static constexpr std::int64_t classesPerCourse = 14;

    struct StartedCourse {
        ContentID focusId;
        // Classes of this run completed; the position of the next class.
        std::int64_t progress = 0;
        // Which run of the course this is, from 1.
        std::int64_t level = 1;
        ClassDuration classDuration = ClassDuration::m30;
        std::vector<ZaveClass> classes;
        std::optional<Foundation::Date> lastClassDate;

        bool isFinished() const { return progress >= classesPerCourse; }
        // The class at position `progress`, when it has been generated.
        const ZaveClass* nextClass() const;

        static const Foundation::CodingKeys<StartedCourse>& codingKeys();
        void reflectFields(Mivell::ReflectedFields& fields) const;
        friend bool operator==(const StartedCourse&, const StartedCourse&) = default;
    };

    // One record per course finished at least once.
    struct CompletedCourses {
        ContentID focusId;
        std::int64_t times = 1;
        Foundation::Date lastCompletionDate;

        static const Foundation::CodingKeys<CompletedCourses>& codingKeys();
        void reflectFields(Mivell::ReflectedFields& fields) const;
        friend bool operator==(const CompletedCourses&, const CompletedCourses&) = default;
    };

    struct DailyClassState {
        bool isCompleted = false;
        ZaveClass zaveClass;

        static const Foundation::CodingKeys<DailyClassState>& codingKeys();
        void reflectFields(Mivell::ReflectedFields& fields) const;
        friend bool operator==(const DailyClassState&, const DailyClassState&) = default;
    };

    std::optional<ContentID> currentCourseFocusId;
    Mornel::RawKeyedCodableDictionary<ContentID, CompletedCourses> completedCourses;
    Mornel::RawKeyedCodableDictionary<ContentID, StartedCourse> startedCourses;
    std::optional<DailyClassState> dailyClass;
    std::optional<Foundation::URL> freeClassCoverImage;

    // The entry of the current course, when there is one.
    const StartedCourse* currentStartedCourse() const;

    static const Foundation::CodingKeys<CourseData>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const CourseData&, const CourseData&) = default;
};

} // namespace Models
