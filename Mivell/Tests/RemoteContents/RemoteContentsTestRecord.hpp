#pragma once

#include "Mivell/Sources/Components/RemoteContents/Resource.hpp"

#include <string>
#include <string_view>

// A small record type standing in for an app's content record.
struct Note {
    static constexpr std::string_view typeName = "Note";

    std::string text;
    std::string language;

    static Note decode(const Mivell::Internals::ObjectReader& reader);
    void encode(Mivell::Internals::ObjectWriter& writer) const;
    friend bool operator==(const Note&, const Note&) = default;
};

// A record type that names its own kind.
struct DailyGoal {
    static constexpr std::string_view typeName = "DailyGoal";
    static constexpr std::string_view resourceType = "daily_goal";

    long long minutes;

    static DailyGoal decode(const Mivell::Internals::ObjectReader& reader);
    void encode(Mivell::Internals::ObjectWriter& writer) const;
    friend bool operator==(const DailyGoal&, const DailyGoal&) = default;
};

// Another type whose default kind clashes with Note's.
struct NoteAgain {
    static constexpr std::string_view typeName = "NoteAgain";
    static constexpr std::string_view resourceType = "note";

    static NoteAgain decode(const Mivell::Internals::ObjectReader&) { return {}; }
    void encode(Mivell::Internals::ObjectWriter&) const {}
    friend bool operator==(const NoteAgain&, const NoteAgain&) = default;
};
