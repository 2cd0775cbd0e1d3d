#pragma once

#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"

#include <string>
#include <string_view>

// A small record type standing in for an app's content record.
struct Note {
    static constexpr std::string_view typeName = "Note";

    std::string text;
    std::string language;

    static Foundation::Decoded<Note> decode(const Foundation::Decoder& decoder);
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    friend bool operator==(const Note&, const Note&) = default;
};

// A record type that names its own kind.
struct DailyGoal {
    static constexpr std::string_view typeName = "DailyGoal";
    static constexpr std::string_view resourceType = "daily_goal";

    long long minutes;

    static Foundation::Decoded<DailyGoal> decode(const Foundation::Decoder& decoder);
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    friend bool operator==(const DailyGoal&, const DailyGoal&) = default;
};

// Another type whose default kind clashes with Note's.
struct NoteAgain {
    static constexpr std::string_view typeName = "NoteAgain";
    static constexpr std::string_view resourceType = "note";

    static Foundation::Decoded<NoteAgain> decode(const Foundation::Decoder&) { return NoteAgain{}; }
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const { (void)encoder.container(); return {}; }
    friend bool operator==(const NoteAgain&, const NoteAgain&) = default;
};
