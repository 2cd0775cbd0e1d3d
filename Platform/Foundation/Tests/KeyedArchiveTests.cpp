/*
 * Checks that keyed archives survive a round trip through KeyedArchiver and KeyedUnarchiver, and
 * that bad input is refused with a particular error code. The fixtures are binary property lists
 * built byte by byte: small encoders produce single objects, PropertyList collects them and adds
 * header, offset table and trailer, and two builders wrap the result in the archive layout. Two
 * kinds of index meet here: property-list references, which add() returns, and UIDs, which are
 * positions inside the $objects array. Mixing them up yields a fixture that is broken in another
 * way than its test intends.
 */
#include "Platform/Foundation/Coding/KeyedArchive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Code = Foundation::KeyedUnarchiver::ErrorCode;

// A tiny binary property-list builder for fixtures: objects are given already
// encoded, references are one byte, offsets two bytes.
struct PropertyList {
    // The position in this vector is the object's reference number, so objects must not be
    // reordered or removed once something refers to them.
    std::vector<Bytes> objects;
    // Reference of the root object. Fixtures that leave it at 0 must add their outermost object
    // first; the archive builders add theirs last and set this field.
    std::uint8_t top = 0;

    // Children are usually added inside the argument that builds their parent, so they get lower
    // numbers than the parent. The result is narrowed to one byte: a fixture can hold at most 255
    // objects, because the count in the trailer is a single byte too.
    std::uint8_t add(Bytes object) {
        objects.push_back(std::move(object));
        return static_cast<std::uint8_t>(objects.size() - 1);
    }
    // Lays the file out as header, objects, offset table, trailer. Offsets are recorded while the
    // objects are appended, so they count from the start of the file and include the eight header
    // bytes: the first object is at offset 8. Nothing is validated here, which lets the tests
    // write self-references and references out of range.
    Bytes bytes() const {
        Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::size_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), o.begin(), o.end());
        }
        std::size_t table = out.size();
        // The format is big-endian, so the high byte goes first: offset 300 (0x012C) becomes 01
        // 2C. Objects must start below 65536 to fit.
        for (auto off : offsets) {
            out.push_back(static_cast<std::uint8_t>(off >> 8));
            out.push_back(static_cast<std::uint8_t>(off));
        }
        // The trailer's numbers are eight-byte big-endian fields, and only their low bytes are
        // filled. Byte 6 is the width of an offset, byte 7 the width of a reference, and the
        // fields ending at bytes 15, 23 and 31 hold object count, root reference and table offset.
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

// The low four bits of the marker hold the length up to 14; 15 there means that an integer object
// with the real length follows. "$null" starts with 55, while the 16 characters of
// "Unique-Device-ID" give 5F 10 10. The length is written as one byte, so texts are limited to 255
// characters.
Bytes ascii(const std::string& s) {
    Bytes b = s.size() < 15 ? Bytes{static_cast<std::uint8_t>(0x50 | s.size())}
                            : Bytes{0x5F, 0x10, static_cast<std::uint8_t>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
// The count is in 16-bit units, not bytes or characters: three units give the marker 63 and six
// bytes. There is no long form here, so pass fewer than 15 units.
Bytes utf16(std::initializer_list<std::uint16_t> units) {
    Bytes b{static_cast<std::uint8_t>(0x60 | units.size())};
    for (auto u : units) {
        b.push_back(static_cast<std::uint8_t>(u >> 8));
        b.push_back(static_cast<std::uint8_t>(u));
    }
    return b;
}
// A UID is a scalar to the property list. It becomes a link when the archive reader looks it up in
// $objects.
Bytes uid(std::uint8_t v) { return {0x80, v}; }
Bytes integer(std::uint8_t v) { return {0x10, v}; }
// Takes references from add(), at most 14 of them, since the count shares a byte with the marker.
// Ten references give AA.
Bytes array(std::initializer_list<std::uint8_t> refs) {
    Bytes b{static_cast<std::uint8_t>(0xA0 | refs.size())};
    for (auto r : refs) b.push_back(r);
    return b;
}
// The format stores all key references before all value references, hence two passes: the pairs
// {1,5} and {2,6} become D2 01 02 05 06. The limit is again 14 entries.
Bytes dict(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> entries) {
    Bytes b{static_cast<std::uint8_t>(0xD0 | entries.size())};
    for (auto& e : entries) b.push_back(e.first);
    for (auto& e : entries) b.push_back(e.second);
    return b;
}

// What a keyed archive of a one-entry dictionary may vary in the fixtures below.
struct ArchiveShape {
    // The defaults describe a valid archive, so a test changes one field and any refusal can be
    // put down to that change.
    std::string archiver = "NSKeyedArchiver";
    std::string className = "NSDictionary";
    Bytes value = ascii("ABC-123");
    // Must stay 3 for the value to be found. Other numbers aim the entry at nil (0), at the root
    // dictionary (1) or past the five objects.
    std::uint8_t valueUid = 3;  // index in $objects of the value
    bool keysAndObjectsMatch = true;
};

// Builds the archive from the inside out. NS.keys and NS.objects do not refer to the key and value
// directly but to UID objects, which in turn name positions in $objects.
Bytes keyedArchive(const ArchiveShape& shape) {
    PropertyList p;
    // $objects: 0 "$null", 1 the root dictionary, 2 key, 3 value, 4 class.
    auto nullText = p.add(ascii("$null"));
    // UIDs 2, 3 and 4 are fixed before their targets exist. They hold because of the order in
    // which the $objects array is put together below, not because of the order of the add() calls.
    auto keysUid = p.add(uid(2));
    auto valueUid = p.add(uid(shape.valueUid));
    auto keys = p.add(array({keysUid}));
    // The mismatch repeats the same value, giving one key and two objects, so that the count is
    // the sole thing wrong.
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
    // This order defines what each UID above means; moving an entry requires changing the UIDs
    // with it.
    auto objects = p.add(array({nullText, rootObject, key, value, classObject}));
    // $top names the root by UID 1, the position of rootObject in the array above.
    auto top = p.add(dict({{p.add(ascii("root")), p.add(uid(1))}}));
    p.top = p.add(dict({{p.add(ascii("$version")), p.add(integer(100))},
                        {p.add(ascii("$archiver")), p.add(ascii(shape.archiver))},
                        {p.add(ascii("$top")), top},
                        {p.add(ascii("$objects")), objects}}));
    return p.bytes();
}

// A keyed archive whose $objects are the references `objects` gives (made in
// `p`); its root is object 1.
Bytes archiveOf(const std::function<std::vector<std::uint8_t>(PropertyList&)>& objects) {
    // The callback returns property-list references, and their order in the returned vector
    // decides the UIDs. Its first entry should be "$null" and its second the root.
    PropertyList p;
    auto list = objects(p);
    // Unlike array(), this handles 15 or more entries with the long count form: 18 objects are
    // written as AF 10 12 and then the references.
    Bytes refs{static_cast<std::uint8_t>(list.size() < 15 ? 0xA0 | list.size() : 0xAF)};
    if (list.size() >= 15) refs.insert(refs.end(), {0x10, static_cast<std::uint8_t>(list.size())});
    refs.insert(refs.end(), list.begin(), list.end());
    auto objectsRef = p.add(refs);
    auto top = p.add(dict({{p.add(ascii("root")), p.add(uid(1))}}));
    p.top = p.add(dict({{p.add(ascii("$version")), p.add(integer(100))},
                        {p.add(ascii("$archiver")), p.add(ascii("NSKeyedArchiver"))},
                        {p.add(ascii("$top")), top},
                        {p.add(ascii("$objects")), objectsRef}}));
    return p.bytes();
}

// A class description object of $objects.
std::uint8_t classNamed(PropertyList& p, const std::string& name) {
    auto names = p.add(array({p.add(ascii(name)), p.add(ascii("NSObject"))}));
    return p.add(dict({{p.add(ascii("$classname")), p.add(ascii(name))}, {p.add(ascii("$classes")), names}}));
}

} // namespace

using Foundation::ArchivedValue;

TEST(KeyedArchive, RoundTripsValuesOfEveryKindTheReaderTakes) {
    // The values are picked for their encoding: 1712345678.25 and 0.5 are exact in binary, so
    // plain equality is enough; -42 needs a sign, 1 << 60 does not fit in 32 bits, and the check
    // mark forces text beyond ASCII.
    const ArchivedValue record = ArchivedValue::dictionary({
        {"Install-Timestamp", ArchivedValue::floatingNumber(1712345678.25)},
        {"Installed-Before-Tavlo", ArchivedValue::flag(true)},
        {"Last-App-Version", ArchivedValue::string("3.2 ✓")},
        {"count", ArchivedValue::wholeNumber(-42)},
        {"big", ArchivedValue::wholeNumber(std::int64_t{1} << 60)},
        {"off", ArchivedValue::flag(false)},
        {"nothing", ArchivedValue::null()},
        {"list", ArchivedValue::array({ArchivedValue::wholeNumber(1), ArchivedValue::string("two"), ArchivedValue::null(),
                                       ArchivedValue::array({})})},
        {"nested", ArchivedValue::dictionary({{"inner", ArchivedValue::floatingNumber(0.5)}})},
    });
    // The root need not be a dictionary, so a bare text, a null and an empty array are tried as
    // roots as well.
    for (const auto& value : {record, ArchivedValue::string("just text"), ArchivedValue::null(), ArchivedValue::array({})}) {
        auto read = Foundation::KeyedUnarchiver::unarchivedObject(Foundation::KeyedArchiver::archivedData(value));
        ASSERT_TRUE(read.has_value()) << read.error().localizedDescription();
        EXPECT_EQ(*read, value);
    }
    // The overload for a map of texts must produce the same kind of archive, readable by the
    // general reader too.
    auto texts = Foundation::KeyedUnarchiver::unarchivedObject(
        Foundation::KeyedArchiver::archivedData(std::map<std::string, std::string>{{"a", "b"}}));
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(*texts, ArchivedValue::dictionary({{"a", ArchivedValue::string("b")}}));
}

TEST(KeyedArchive, ReadsArchivedClassesAndKeepsOthersAsOther) {
    // Root dictionary of: a mutable text object, a null object, a date, raw
    // bytes, an object of another class and a member under a number key.
    auto bytes = archiveOf([](PropertyList& p) {
        auto dictionaryClass = classNamed(p, "NSMutableDictionary");
        auto stringClass = classNamed(p, "NSMutableString");
        auto nullClass = classNamed(p, "NSNull");
        auto urlClass = classNamed(p, "NSURL");
        // Slots 0 to 13 are filled by index, so that the dictionary in slot 1 can name UIDs that
        // come later. The four classes appended afterwards land at 14 to 17.
        std::vector<std::uint8_t> objects(14);
        objects[0] = p.add(ascii("$null"));
        // Keys 2 to 7 pair by position with values 8 to 13, so key 4 ("date") belongs to value 10.
        objects[1] = p.add(dict({{p.add(ascii("NS.keys")), p.add(array({p.add(uid(2)), p.add(uid(3)), p.add(uid(4)),
                                                                      p.add(uid(5)), p.add(uid(6)), p.add(uid(7))}))},
                                  {p.add(ascii("NS.objects")), p.add(array({p.add(uid(8)), p.add(uid(9)), p.add(uid(10)),
                                                                         p.add(uid(11)), p.add(uid(12)), p.add(uid(13))}))},
                                  {p.add(ascii("$class")), p.add(uid(14))}}));
        objects[2] = p.add(ascii("text"));
        objects[3] = p.add(ascii("null"));
        objects[4] = p.add(ascii("date"));
        objects[5] = p.add(ascii("data"));
        objects[6] = p.add(ascii("url"));
        objects[7] = p.add(integer(9));  // a key that is not a text
        objects[8] = p.add(dict({{p.add(ascii("NS.string")), p.add(ascii("mutable"))}, {p.add(ascii("$class")), p.add(uid(15))}}));
        objects[9] = p.add(dict({{p.add(ascii("$class")), p.add(uid(16))}}));
        objects[10] = p.add({0x33, 0x41, 0xC0, 0, 0, 0, 0, 0, 0});
        objects[11] = p.add({0x42, 0xDE, 0xAD});
        objects[12] = p.add(dict({{p.add(ascii("$class")), p.add(uid(17))}}));
        objects[13] = p.add(ascii("left out"));
        // The order matters: dictionary 14, string 15, null 16 and URL 17 are the UIDs used in the
        // $class entries above.
        for (auto c : {dictionaryClass, stringClass, nullClass, urlClass}) objects.push_back(c);
        return objects;
    });
    auto read = Foundation::KeyedUnarchiver::unarchivedObject(bytes);
    ASSERT_TRUE(read.has_value()) << read.error().localizedDescription();
    // Date, bytes and URL compare equal to one value that has nothing but its kind set, so their
    // content is not passed on. The entry with the number key is dropped without failing the whole
    // read.
    ArchivedValue other;
    other.kind = ArchivedValue::Kind::other;
    EXPECT_EQ(*read, ArchivedValue::dictionary({{"text", ArchivedValue::string("mutable")},
                                                {"null", ArchivedValue::null()},
                                                {"date", other},
                                                {"data", other},
                                                {"url", other}}));
}

TEST(KeyedArchive, TheValueReaderRefusesMalformedArchives) {
    struct Case {
        const char* name;
        Bytes bytes;
        Code code;
    };
    const std::vector<Case> cases{
        {"an array containing itself", archiveOf([](PropertyList& p) {
             // The loop exists just at the archive level: object 1 lists UID 1. As a property list
             // the file has no cycle, so the check must follow UIDs.
             auto cls = classNamed(p, "NSArray");
             return std::vector<std::uint8_t>{
                 p.add(ascii("$null")),
                 p.add(dict({{p.add(ascii("NS.objects")), p.add(array({p.add(uid(1))}))}, {p.add(ascii("$class")), p.add(uid(2))}})),
                 cls};
         }),
         Code::cycle},
        {"shared arrays expanding", archiveOf([](PropertyList& p) {
             // Objects 1..6 are arrays of ten references to the next; 7 is a text.
             auto cls = classNamed(p, "NSArray");
             // Six levels of ten references reach 10^6 leaves, though $objects has nine entries.
             // Detecting cycles does not stop this, so the reader has to limit how much it
             // expands.
             std::vector<std::uint8_t> objects{p.add(ascii("$null"))};
             for (std::uint8_t i = 1; i <= 6; ++i) {
                 auto next = p.add(uid(static_cast<std::uint8_t>(i + 1)));
                 objects.push_back(p.add(dict({{p.add(ascii("NS.objects")),
                                                p.add(array({next, next, next, next, next, next, next, next, next, next}))},
                                               {p.add(ascii("$class")), p.add(uid(8))}})));
             }
             objects.push_back(p.add(ascii("leaf")));
             objects.push_back(cls);
             return objects;
         }),
         Code::tooLarge},
        {"an object without class", archiveOf([](PropertyList& p) {
             return std::vector<std::uint8_t>{p.add(ascii("$null")), p.add(dict({{p.add(ascii("x")), p.add(integer(1))}}))};
         }),
         Code::notKeyedArchive},
        {"a root reference past the objects", archiveOf([](PropertyList& p) { return std::vector<std::uint8_t>{p.add(ascii("$null"))}; }),
         Code::notKeyedArchive},
        {"an array of the wrong shape", archiveOf([](PropertyList& p) {
             // The class says array, but the object has no NS.objects entry to take elements from.
             return std::vector<std::uint8_t>{p.add(ascii("$null")), p.add(dict({{p.add(ascii("$class")), p.add(uid(2))}})),
                                              classNamed(p, "NSArray")};
         }),
         Code::notKeyedArchive},
    };
    for (const auto& c : cases) {
        auto read = Foundation::KeyedUnarchiver::unarchivedObject(c.bytes);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().code(), static_cast<long>(c.code)) << c.name << ": " << read.error().localizedDescription();
    }
}

TEST(KeyedArchive, RoundTripsDictionariesOfTexts) {
    // The 300-character text has a length that does not fit in one byte, so the writer must use a
    // wider count than the fixtures' ascii() can.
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
        // One unit for the accented letter, then a surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200
        // = 0x1F600. The reader must join the pair into one character.
        shape.value = utf16({0x00E9, 0xD83D, 0xDE00});  // "é😀"
        auto read = Foundation::KeyedUnarchiver::unarchivedDictionaryOfStrings(keyedArchive(shape));
        ASSERT_TRUE(read.has_value()) << className << ": " << read.error().localizedDescription();
        EXPECT_EQ(*read, (std::map<std::string, std::string>{{"Unique-Device-ID", "é😀"}}));
    }
}

TEST(KeyedArchive, RefusesMalformedInputWithItsReason) {
    auto valid = keyedArchive({});
    auto truncated = valid;
    // The trailer is located from the end of the file, so with one byte gone the last 32 bytes are
    // no longer the trailer that was written.
    truncated.pop_back();
    auto tableOutOfBounds = valid;
    // The second-to-last byte is the high byte of the table offset, which becomes at least 0xFF00,
    // far beyond this small file.
    tableOutOfBounds[tableOutOfBounds.size() - 2] = 0xFF;  // offset table past the trailer

    // These lists are not archives at all. Their top stays 0, so the first object added is the
    // root, and the faults lie in the property list itself.
    PropertyList selfContaining;
    selfContaining.add(array({0}));
    PropertyList mutualCycle;
    mutualCycle.add(array({1}));
    mutualCycle.add(array({0}));
    PropertyList deep;
    // Array i holds array i + 1, and object 20 is the text, which makes twenty levels of nesting
    // without any cycle.
    for (std::uint8_t i = 0; i < 20; ++i) deep.add(array({static_cast<std::uint8_t>(i + 1)}));
    deep.add(ascii("bottom"));
    PropertyList fanOut;  // a small file that would expand to 10^6 nodes
    // The file is 125 bytes: 8 of header, six arrays of 11, 5 for the leaf, 14 of offsets and 32
    // of trailer.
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
    // Claims 240 characters, while the whole file is 46 bytes long.
    textPastEnd.add({0x5F, 0x10, 0xF0, 'a'});
    PropertyList loneSurrogate;
    // D83D opens a pair, but 0041 is not a low surrogate and cannot complete it.
    loneSurrogate.add(utf16({0xD83D, 0x0041}));
    PropertyList highAscii;
    highAscii.add({0x51, 0xE9});
    PropertyList numberKey;
    // Object 1 is both key and value. This is a key of the property list's own dictionary, which
    // is refused, unlike a number key within an archived dictionary, which the general reader
    // skips.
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
    // The oversized input consists of zeros without a header, yet tooLarge is expected, so the
    // size must be tested before the format. From "another archiver" on, the property list is well
    // formed and just the archive's content is wrong. A value that refers to its own dictionary
    // counts as a value that is not a text here, not as a cycle.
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
        {"a plain number, not an archive", real.bytes(), Code::notKeyedArchive},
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
