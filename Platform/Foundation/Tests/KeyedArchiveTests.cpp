#include "Platform/Foundation/KeyedArchive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Code = Foundation::KeyedUnarchiver::ErrorCode;

// A tiny binary property-list builder for fixtures: objects are given already
// encoded, references are one byte, offsets two bytes.
struct PropertyList {
    std::vector<Bytes> objects;
    std::uint8_t top = 0;

    std::uint8_t add(Bytes object) {
        objects.push_back(std::move(object));
        return static_cast<std::uint8_t>(objects.size() - 1);
    }
    Bytes bytes() const {
        Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::size_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), o.begin(), o.end());
        }
        std::size_t table = out.size();
        for (auto off : offsets) {
            out.push_back(static_cast<std::uint8_t>(off >> 8));
            out.push_back(static_cast<std::uint8_t>(off));
        }
        Bytes trailer(32, 0);
        trailer[6] = 2;
        trailer[7] = 1;
        trailer[15] = static_cast<std::uint8_t>(objects.size());
        trailer[23] = top;
        trailer[30] = static_cast<std::uint8_t>(table >> 8);
        trailer[31] = static_cast<std::uint8_t>(table);
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }
};

Bytes ascii(const std::string& s) {
    Bytes b = s.size() < 15 ? Bytes{static_cast<std::uint8_t>(0x50 | s.size())}
                            : Bytes{0x5F, 0x10, static_cast<std::uint8_t>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
Bytes utf16(std::initializer_list<std::uint16_t> units) {
    Bytes b{static_cast<std::uint8_t>(0x60 | units.size())};
    for (auto u : units) {
        b.push_back(static_cast<std::uint8_t>(u >> 8));
        b.push_back(static_cast<std::uint8_t>(u));
    }
    return b;
}
Bytes uid(std::uint8_t v) { return {0x80, v}; }
Bytes integer(std::uint8_t v) { return {0x10, v}; }
Bytes array(std::initializer_list<std::uint8_t> refs) {
    Bytes b{static_cast<std::uint8_t>(0xA0 | refs.size())};
    b.insert(b.end(), refs.begin(), refs.end());
    return b;
}
Bytes dict(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> entries) {
    Bytes b{static_cast<std::uint8_t>(0xD0 | entries.size())};
    for (auto& e : entries) b.push_back(e.first);
    for (auto& e : entries) b.push_back(e.second);
    return b;
}

// What a keyed archive of a one-entry dictionary may vary in the fixtures below.
struct ArchiveShape {
    std::string archiver = "NSKeyedArchiver";
    std::string className = "NSDictionary";
    Bytes value = ascii("ABC-123");
    std::uint8_t valueUid = 3;  // index in $objects of the value
    bool keysAndObjectsMatch = true;
};

Bytes keyedArchive(const ArchiveShape& shape) {
    PropertyList p;
    // $objects: 0 "$null", 1 the root dictionary, 2 key, 3 value, 4 class.
    auto nullText = p.add(ascii("$null"));
    auto keysUid = p.add(uid(2));
    auto valueUid = p.add(uid(shape.valueUid));
    auto keys = p.add(array({keysUid}));
    auto values = p.add(shape.keysAndObjectsMatch ? array({valueUid}) : array({valueUid, valueUid}));
    auto classUid = p.add(uid(4));
    auto rootObject = p.add(dict({{p.add(ascii("NS.keys")), keys},
                                  {p.add(ascii("NS.objects")), values},
                                  {p.add(ascii("$class")), classUid}}));
    auto key = p.add(ascii("Unique-Device-ID"));
    auto value = p.add(shape.value);
    auto classes = p.add(array({p.add(ascii(shape.className)), p.add(ascii("NSObject"))}));
    auto classObject = p.add(dict({{p.add(ascii("$classname")), p.add(ascii(shape.className))},
                                   {p.add(ascii("$classes")), classes}}));
    auto objects = p.add(array({nullText, rootObject, key, value, classObject}));
    auto top = p.add(dict({{p.add(ascii("root")), p.add(uid(1))}}));
    p.top = p.add(dict({{p.add(ascii("$version")), p.add(integer(100))},
                        {p.add(ascii("$archiver")), p.add(ascii(shape.archiver))},
                        {p.add(ascii("$top")), top},
                        {p.add(ascii("$objects")), objects}}));
    return p.bytes();
}

} // namespace

TEST(KeyedArchive, RoundTripsDictionariesOfTexts) {
    for (const std::map<std::string, std::string>& dictionary : std::initializer_list<std::map<std::string, std::string>>{
             {},
             {{"Unique-Device-ID", "2F1C0B7E-8D0A-4C47-9A2B-6E0F6C2D9B11"}},
             {{"naïve ✓", "emoji 😀"}, {"", ""}, {"long", std::string(300, 'x')}},
         }) {
        auto bytes = Foundation::KeyedArchiver::archivedData(dictionary);
        auto read = Foundation::KeyedUnarchiver::unarchivedDictionaryOfStrings(bytes);
        ASSERT_TRUE(read.has_value()) << read.error().localizedDescription();
        EXPECT_EQ(*read, dictionary);
    }
}

TEST(KeyedArchive, ReadsHandBuiltArchivesWithEitherDictionaryClassAndUtf16Text) {
    for (const char* className : {"NSDictionary", "NSMutableDictionary"}) {
        ArchiveShape shape;
        shape.className = className;
        shape.value = utf16({0x00E9, 0xD83D, 0xDE00});  // "é😀"
        auto read = Foundation::KeyedUnarchiver::unarchivedDictionaryOfStrings(keyedArchive(shape));
        ASSERT_TRUE(read.has_value()) << className << ": " << read.error().localizedDescription();
        EXPECT_EQ(*read, (std::map<std::string, std::string>{{"Unique-Device-ID", "é😀"}}));
    }
}

TEST(KeyedArchive, RefusesMalformedInputWithItsReason) {
    auto valid = keyedArchive({});
    auto truncated = valid;
    truncated.pop_back();
    auto tableOutOfBounds = valid;
    tableOutOfBounds[tableOutOfBounds.size() - 2] = 0xFF;  // offset table past the trailer

    PropertyList selfContaining;
    selfContaining.add(array({0}));
    PropertyList mutualCycle;
    mutualCycle.add(array({1}));
    mutualCycle.add(array({0}));
    PropertyList deep;
    for (std::uint8_t i = 0; i < 20; ++i) deep.add(array({static_cast<std::uint8_t>(i + 1)}));
    deep.add(ascii("bottom"));
    PropertyList fanOut;  // a small file that would expand to 10^6 nodes
    for (std::uint8_t i = 0; i < 6; ++i) {
        std::uint8_t n = static_cast<std::uint8_t>(i + 1);
        fanOut.add(array({n, n, n, n, n, n, n, n, n, n}));
    }
    fanOut.add(ascii("leaf"));
    PropertyList real;
    real.add({0x23, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18});
    PropertyList refOutOfRange;
    refOutOfRange.add(array({9}));
    PropertyList textPastEnd;
    textPastEnd.add({0x5F, 0x10, 0xF0, 'a'});
    PropertyList loneSurrogate;
    loneSurrogate.add(utf16({0xD83D, 0x0041}));
    PropertyList highAscii;
    highAscii.add({0x51, 0xE9});
    PropertyList numberKey;
    numberKey.add(dict({{1, 1}}));
    numberKey.add(integer(1));

    auto withShape = [](auto edit) {
        ArchiveShape shape;
        edit(shape);
        return keyedArchive(shape);
    };

    struct Case {
        const char* name;
        Bytes bytes;
        Code code;
    };
    const std::vector<Case> cases{
        {"empty", {}, Code::notPropertyList},
        {"other format", Bytes(40, ' '), Code::notPropertyList},
        {"truncated", truncated, Code::notPropertyList},
        {"offset table out of bounds", tableOutOfBounds, Code::notPropertyList},
        {"too large", Bytes(Foundation::KeyedUnarchiver::maximumSize + 1, 0), Code::tooLarge},
        {"array containing itself", selfContaining.bytes(), Code::cycle},
        {"two arrays containing each other", mutualCycle.bytes(), Code::cycle},
        {"nesting too deep", deep.bytes(), Code::tooDeep},
        {"shared references expanding", fanOut.bytes(), Code::tooLarge},
        {"real number", real.bytes(), Code::unsupported},
        {"reference out of range", refOutOfRange.bytes(), Code::malformed},
        {"text past its bounds", textPastEnd.bytes(), Code::malformed},
        {"lone surrogate", loneSurrogate.bytes(), Code::malformed},
        {"high byte in ASCII text", highAscii.bytes(), Code::malformed},
        {"dictionary key that is a number", numberKey.bytes(), Code::unsupported},
        {"plain text, not an archive", [] { PropertyList p; p.add(ascii("hello")); return p.bytes(); }(), Code::notKeyedArchive},
        {"another archiver", withShape([](ArchiveShape& s) { s.archiver = "OtherArchiver"; }), Code::notKeyedArchive},
        {"archived array", withShape([](ArchiveShape& s) { s.className = "NSArray"; }), Code::notDictionaryOfTexts},
        {"number value", withShape([](ArchiveShape& s) { s.value = integer(7); }), Code::notDictionaryOfTexts},
        {"value is the archive's nil", withShape([](ArchiveShape& s) { s.valueUid = 0; }), Code::notDictionaryOfTexts},
        {"value reference past the objects", withShape([](ArchiveShape& s) { s.valueUid = 40; }), Code::notDictionaryOfTexts},
        {"value refers to the dictionary itself", withShape([](ArchiveShape& s) { s.valueUid = 1; }), Code::notDictionaryOfTexts},
        {"keys and objects differ in count", withShape([](ArchiveShape& s) { s.keysAndObjectsMatch = false; }), Code::notDictionaryOfTexts},
    };
    for (const auto& c : cases) {
        auto read = Foundation::KeyedUnarchiver::unarchivedDictionaryOfStrings(c.bytes);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().domain(), Foundation::KeyedUnarchiver::errorDomain) << c.name;
        EXPECT_EQ(read.error().code(), static_cast<long>(c.code)) << c.name << ": " << read.error().localizedDescription();
    }
}
