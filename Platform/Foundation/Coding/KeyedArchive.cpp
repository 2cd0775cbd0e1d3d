/*
 * Reads and writes keyed archives stored as binary property lists. Reader turns the bytes into a
 * tree of nodes in which archive references stay unresolved as Uid values; archiveTop then finds
 * the object table and the root, and either unarchivedDictionaryOfStrings or ArchiveDecoder
 * follows the references. Writing runs the other way: archivedData flattens a value into a list of
 * property list objects and write serialises that list. Bad input comes back as an Error, while a
 * value that cannot be written goes to fatalError. Both reading stages keep their own depth, count
 * and cycle checks.
 */
#include "Platform/Foundation/Coding/KeyedArchive.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace Foundation {
namespace {

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16 helpers (strict: no surrogates in UTF-8, no lone surrogates
// in UTF-16, no overlong forms).

void appendUtf8(std::string& out, char32_t cp) {
    // The lead byte's high bits give the length, and each following byte carries six bits. For
    // U+00E9, 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29, so the bytes are C3 A9. Surrogates are not
    // checked here; the UTF-16 case joins or refuses them before it calls.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes UTF-8 into code points; nullopt when the text is not valid UTF-8.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        // The lead byte tells how many bytes follow and holds the top bits of the code point. A
        // continuation byte in this place, or a byte from 0xF8 up, matches no pattern and fails.
        if (b0 < 0x80) { extra = 0; cp = b0; }
        else if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
        else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
        else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
        else return std::nullopt;
        // The last byte of the sequence sits at i + extra, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // The bit patterns alone would let these through. C0 80 decodes to 0, below the two-byte
        // minimum of 0x80, and F5 80 80 80 decodes to 0x140000, above 0x10FFFF.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Binary property list: the subset a keyed archive of texts needs.

constexpr std::size_t trailerSize = 32;
// Also the lowest offset an object may have. With the trailer it makes 40 bytes the shortest input
// that parse looks into.
constexpr std::size_t headerSize = 8;
// Bounds the offset table, and so the memory that parse sets aside before it decodes an object.
constexpr std::uint64_t maximumObjects = 4096;
// Archived objects refer to each other by Uid, so the property list itself stays shallow: top
// dictionary 0, $objects array 1, object dictionary 2, NS.objects array 3, Uid 4. Nesting of the
// archived values is bounded by maximumArchiveDepth instead.
constexpr int maximumDepth = 8;
// Counts decoded nodes, not distinct objects: a shared object is decoded anew for each parent, so
// a small input could otherwise grow into a huge tree.
constexpr std::size_t maximumNodes = 8192;

struct Node;
using NodePtr = std::shared_ptr<const Node>;
// An index into the archive's $objects array, kept apart from integers so that a plain number
// cannot pass for a reference. Property list references are another numbering, which Reader
// resolves itself.
struct Uid { std::uint64_t value; };
struct Array { std::vector<NodePtr> items; };
// Entries keep the order of the input and any repeated keys, so that lookup can notice a key given
// twice.
struct Dictionary { std::vector<std::pair<std::string, NodePtr>> entries; };
struct PlistNull {};
struct Opaque {};  // raw data or a date: kept as "something else"
struct Node { std::variant<std::int64_t, std::string, Uid, Array, Dictionary, bool, double, PlistNull, Opaque> value; };

Error makeError(KeyedUnarchiver::ErrorCode code, std::string description) {
    return Error(KeyedUnarchiver::errorDomain, static_cast<long>(code), std::move(description));
}

// Parses bytes it does not own: the span must stay valid until parse returns, while the resulting
// nodes hold copies and may outlive it. Use one Reader for one parse, since the node count is not
// reset.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Works from the end of the input: the trailer leads to the offset table, the table to the
    // objects, and decoding starts at the top one. All offsets are checked before that, so decode
    // can read an object's marker without testing again.
    tl::expected<NodePtr, Error> parse() {
        using C = KeyedUnarchiver::ErrorCode;
        if (bytes_.size() > KeyedUnarchiver::maximumSize) return tl::unexpected(makeError(C::tooLarge, "archive too large"));
        if (bytes_.size() < headerSize + trailerSize ||
            std::string_view(reinterpret_cast<const char*>(bytes_.data()), headerSize) != "bplist00")
            return tl::unexpected(makeError(C::notPropertyList, "not a binary property list"));
        // The first six trailer bytes are ignored. Then come two widths of one byte each and three
        // 8-byte numbers: the object count, the index of the top object and the offset of the
        // table.
        const std::size_t t = bytes_.size() - trailerSize;
        offsetSize_ = bytes_[t + 6];
        refSize_ = bytes_[t + 7];
        const std::uint64_t count = bigEndian(t + 8, 8);
        const std::uint64_t top = bigEndian(t + 16, 8);
        const std::uint64_t tableOffset = bigEndian(t + 24, 8);
        // Widths of 1 to 8 fit the 64 bits that bigEndian returns, and a width of zero would be a
        // division by zero further on. The top index must be below the count because it indexes
        // offsets_.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count)
            return tl::unexpected(makeError(C::notPropertyList, "invalid trailer"));
        if (count > maximumObjects) return tl::unexpected(makeError(C::tooLarge, "too many objects"));
        // Ruling out an offset beyond t first keeps the subtraction from wrapping. With the table
        // at 100, the trailer at 110 and 2-byte offsets there is room for 5 entries, so a count of
        // 6 is refused.
        if (tableOffset < headerSize || tableOffset > t || (t - tableOffset) / offsetSize_ < count)
            return tl::unexpected(makeError(C::notPropertyList, "offset table out of bounds"));
        // Objects must end where the table starts; the later bounds checks measure against this.
        tableEnd_ = tableOffset;
        offsets_.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t offset = bigEndian(tableOffset + i * offsetSize_, offsetSize_);
            if (offset < headerSize || offset >= tableOffset)
                return tl::unexpected(makeError(C::malformed, "object offset out of bounds"));
            offsets_[i] = offset;
        }
        state_.assign(count, State::unvisited);
        return object(top, 0);
    }

private:
    // An object goes back to unvisited when it is done, so the marks show just the path being
    // decoded.
    enum class State { unvisited, inProgress };

    // Does no bounds check, so callers must have made one. The bytes 01 2C give (1 << 8) | 0x2C =
    // 300.
    std::uint64_t bigEndian(std::size_t at, std::size_t width) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v = (v << 8) | bytes_[at + i];
        return v;
    }

    // Reads `width` bytes at `at`, which must lie before the offset table.
    tl::expected<std::uint64_t, Error> field(std::size_t at, std::size_t width) const {
        // Testing the position first keeps the subtraction from wrapping, and comparing the room
        // left with the width avoids an overflowing sum.
        if (at > tableEnd_ || tableEnd_ - at < width)
            return tl::unexpected(makeError(KeyedUnarchiver::ErrorCode::malformed, "object runs past its bounds"));
        return bigEndian(at, width);
    }

    // The element count of a string, array or dictionary marker at `at`; moves `at` past it.
    tl::expected<std::uint64_t, Error> length(std::size_t& at, std::uint8_t low) const {
        // Counts up to 14 sit in the marker's low half; 0x0F says that an integer with the count
        // follows. In 5F 10 14 the 10 announces one byte and 14 gives 20, which leaves the
        // position on the text, three bytes past where it began.
        at += 1;
        if (low != 0x0F) return low;
        auto marker = field(at, 1);
        if (!marker) return tl::unexpected(marker.error());
        if ((*marker & 0xF0) != 0x10 || (*marker & 0x0F) > 3)
            return tl::unexpected(makeError(KeyedUnarchiver::ErrorCode::malformed, "invalid length"));
        std::size_t width = std::size_t{1} << (*marker & 0x0F);
        auto value = field(at + 1, width);
        if (!value) return value;
        at += 1 + width;
        // Each element takes at least one byte before the table, so a larger count cannot be real.
        // The cap also keeps the callers' arithmetic small.
        if (*value > tableEnd_) return tl::unexpected(makeError(KeyedUnarchiver::ErrorCode::malformed, "length out of bounds"));
        return *value;
    }

    tl::expected<std::vector<std::uint64_t>, Error> refs(std::size_t at, std::uint64_t count) const {
        // A dictionary asks for two references per entry, hence the doubled limit. A position past
        // the table's start leaves a room of zero, and with 7 bytes left and 2-byte references at
        // most 3 fit.
        if (count > maximumObjects * 2 || (tableEnd_ - std::min<std::size_t>(at, tableEnd_)) / refSize_ < count)
            return tl::unexpected(makeError(KeyedUnarchiver::ErrorCode::malformed, "references out of bounds"));
        std::vector<std::uint64_t> out;
        out.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t r = bigEndian(at + i * refSize_, refSize_);
            // object uses these values as indexes without a check of its own.
            if (r >= offsets_.size())
                return tl::unexpected(makeError(KeyedUnarchiver::ErrorCode::malformed, "reference out of bounds"));
            out.push_back(r);
        }
        return out;
    }

    // Guards each step down and leaves the reading to decode, which calls back here for children.
    // Resetting the mark afterwards, on failure too, lets two parents share an object while one
    // that contains itself is refused.
    tl::expected<NodePtr, Error> object(std::uint64_t index, int depth) {
        using C = KeyedUnarchiver::ErrorCode;
        if (depth > maximumDepth) return tl::unexpected(makeError(C::tooDeep, "nesting too deep"));
        if (state_[index] == State::inProgress) return tl::unexpected(makeError(C::cycle, "object contains itself"));
        if (++nodes_ > maximumNodes) return tl::unexpected(makeError(C::tooLarge, "too many objects"));
        state_[index] = State::inProgress;
        auto result = decode(index, depth);
        state_[index] = State::unvisited;
        return result;
    }

    // The marker's high half selects the kind; the low half gives a constant, a width or a count.
    // A failing child ends the whole parse with the child's error.
    tl::expected<NodePtr, Error> decode(std::uint64_t index, int depth) {
        using C = KeyedUnarchiver::ErrorCode;
        std::size_t at = offsets_[index];
        const std::uint8_t marker = bytes_[at];
        const std::uint8_t high = marker >> 4, low = marker & 0x0F;
        auto node = std::make_shared<Node>();
        switch (high) {
        case 0x0:
            if (low == 0x0) node->value = PlistNull{};
            else if (low == 0x8) node->value = false;
            else if (low == 0x9) node->value = true;
            else return tl::unexpected(makeError(C::unsupported, "unsupported object kind"));
            return node;
        case 0x2: {  // real of 4 or 8 bytes
            if (low != 2 && low != 3) return tl::unexpected(makeError(C::unsupported, "unsupported real width"));
            auto v = field(at + 1, std::size_t{1} << low);
            if (!v) return tl::unexpected(v.error());
            // field returns the bits right-aligned in 64 bits, so they are narrowed to 32 before
            // the copy; copying from the wide value would depend on the machine's byte order.
            if (low == 2) {
                const auto bits = static_cast<std::uint32_t>(*v);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                node->value = static_cast<double>(f);
            } else {
                double d;
                std::memcpy(&d, &*v, sizeof d);
                node->value = d;
            }
            return node;
        }
        case 0x3: {  // date: 8-byte real
            if (low != 3) return tl::unexpected(makeError(C::malformed, "invalid date"));
            // The bytes must be there, but their value is dropped. ArchiveDecoder later reports
            // such a node as the kind other.
            auto v = field(at + 1, 8);
            if (!v) return tl::unexpected(v.error());
            node->value = Opaque{};
            return node;
        }
        case 0x4: {  // raw bytes
            auto n = length(at, low);
            if (!n) return tl::unexpected(n.error());
            if (at > tableEnd_ || tableEnd_ - at < *n) return tl::unexpected(makeError(C::malformed, "data out of bounds"));
            node->value = Opaque{};
            return node;
        }
        case 0x1: {  // integer of 1, 2, 4 or 8 bytes (8 bytes signed)
            if (low > 3) return tl::unexpected(makeError(C::unsupported, "integer too wide"));
            std::size_t width = std::size_t{1} << low;
            auto v = field(at + 1, width);
            if (!v) return tl::unexpected(v.error());
            // Shorter widths are zero-extended: a single byte FF is 255, while eight bytes of FF
            // become -1.
            node->value = static_cast<std::int64_t>(*v);
            return node;
        }
        case 0x5: {  // ASCII text
            auto n = length(at, low);
            if (!n) return tl::unexpected(n.error());
            if (at > tableEnd_ || tableEnd_ - at < *n) return tl::unexpected(makeError(C::malformed, "text out of bounds"));
            std::string text(reinterpret_cast<const char*>(bytes_.data() + at), *n);
            // The node's text is taken as UTF-8 from here on, and a lone high byte would break
            // that.
            for (unsigned char c : text)
                if (c >= 0x80) return tl::unexpected(makeError(C::malformed, "ASCII text with a high byte"));
            node->value = std::move(text);
            return node;
        }
        case 0x6: {  // UTF-16 big-endian text; the count is in code units
            auto n = length(at, low);
            if (!n) return tl::unexpected(n.error());
            // The room is halved so that code units are compared with code units.
            if (at > tableEnd_ || (tableEnd_ - at) / 2 < *n) return tl::unexpected(makeError(C::malformed, "text out of bounds"));
            std::string text;
            for (std::uint64_t i = 0; i < *n; ++i) {
                char32_t unit = static_cast<char32_t>(bigEndian(at + 2 * i, 2));
                // A high surrogate must be followed at once by a low one, and the pair forms one
                // code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of i passes over the second half.
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (i + 1 >= *n) return tl::unexpected(makeError(C::malformed, "lone surrogate"));
                    char32_t next = static_cast<char32_t>(bigEndian(at + 2 * (i + 1), 2));
                    if (next < 0xDC00 || next > 0xDFFF) return tl::unexpected(makeError(C::malformed, "lone surrogate"));
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return tl::unexpected(makeError(C::malformed, "lone surrogate"));
                }
                appendUtf8(text, unit);
            }
            node->value = std::move(text);
            return node;
        }
        case 0x8: {  // archiver object reference
            if (low > 3) return tl::unexpected(makeError(C::unsupported, "reference too wide"));
            // The low half is the width minus one here, not a power of two as for integers: 80 is
            // followed by one byte and 83 by four.
            auto v = field(at + 1, std::size_t{low} + 1);
            if (!v) return tl::unexpected(v.error());
            node->value = Uid{*v};
            return node;
        }
        case 0xA: {
            auto n = length(at, low);
            if (!n) return tl::unexpected(n.error());
            auto children = refs(at, *n);
            if (!children) return tl::unexpected(children.error());
            Array array;
            for (auto r : *children) {
                auto child = object(r, depth + 1);
                if (!child) return child;
                array.items.push_back(std::move(*child));
            }
            node->value = std::move(array);
            return node;
        }
        case 0xD: {
            auto n = length(at, low);
            if (!n) return tl::unexpected(n.error());
            // Keeps the doubled count within what refs accepts.
            if (*n > maximumObjects) return tl::unexpected(makeError(C::malformed, "dictionary too large"));
            auto all = refs(at, *n * 2);
            if (!all) return tl::unexpected(all.error());
            Dictionary dictionary;
            // All key references come first, then all values. With two entries the list is k0 k1
            // v0 v1, so entry 1 pairs reference 1 with reference 3.
            for (std::uint64_t i = 0; i < *n; ++i) {
                auto key = object((*all)[i], depth + 1);
                if (!key) return key;
                auto* text = std::get_if<std::string>(&(*key)->value);
                if (!text) return tl::unexpected(makeError(C::unsupported, "dictionary key is not text"));
                auto value = object((*all)[i + *n], depth + 1);
                if (!value) return value;
                dictionary.entries.emplace_back(*text, std::move(*value));
            }
            node->value = std::move(dictionary);
            return node;
        }
        default:
            return tl::unexpected(makeError(C::unsupported, "unsupported object kind"));
        }
    }

    std::span<const std::uint8_t> bytes_;
    // Zero until parse has read the trailer; refs divides by refSize_, so it must not run earlier.
    std::size_t offsetSize_ = 0, refSize_ = 0, tableEnd_ = 0;
    std::vector<std::uint64_t> offsets_;
    std::vector<State> state_;
    std::size_t nodes_ = 0;
};

// Gives a pointer into the dictionary, valid as long as the dictionary is. The scan goes on past a
// match, since stopping there would hide a second one.
const NodePtr* lookup(const Dictionary& d, std::string_view key) {
    const NodePtr* found = nullptr;
    for (const auto& [k, v] : d.entries)
        if (k == key) {
            if (found) return nullptr;  // a key given twice is as bad as none
            found = &v;
        }
    return found;
}

// Accepts the nullptr that lookup may give, so an entry that is missing, repeated or of the wrong
// kind ends as nullptr and callers need a single test.
template <class T>
const T* as(const NodePtr* node) {
    return node ? std::get_if<T>(&(*node)->value) : nullptr;
}

// ---------------------------------------------------------------------------
// Writer.

struct Out {
    // The kind decides which field write reads: string for a text, number for a uid or integer,
    // floating for a real, refs for the containers and none for the flags. An object's place in
    // the list given to write is the index that refs use.
    enum Kind { text, uid, array, dictionary, integer, real, flagFalse, flagTrue };
    explicit Out(Kind k, std::string s = {}) : kind(k), string(std::move(s)) {}
    Kind kind;
    std::string string;
    std::uint64_t number = 0;
    double floating = 0;
    std::vector<std::uint64_t> refs;  // array items, or dictionary keys then values
};

// The highest byte goes first: 300 in two bytes gives 01 2C. Bits beyond the width are dropped, so
// the caller must choose one that fits.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Gives powers of two only, because appendMarker stores the width as an exponent.
std::size_t widthFor(std::uint64_t max) {
    if (max <= 0xFF) return 1;
    if (max <= 0xFFFF) return 2;
    if (max <= 0xFFFFFFFFull) return 4;
    return 8;
}

// The counterpart of Reader::length. For a text, a count of 14 gives the single byte 5E; 15 no
// longer fits, as 0x0F is the escape, and gives 5F 10 0F; 300 gives 5F 11 01 2C.
void appendMarker(std::vector<std::uint8_t>& out, std::uint8_t high, std::uint64_t count) {
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>((high << 4) | count));
        return;
    }
    out.push_back(static_cast<std::uint8_t>((high << 4) | 0x0F));
    std::size_t width = widthFor(count);
    out.push_back(static_cast<std::uint8_t>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3)));
    appendBigEndian(out, count, width);
}

// Lays out header, objects, offset table and trailer, noting where each object starts, since the
// table can be written only once all offsets are known. The refs and top must be valid indexes
// into objects; they are not checked here.
std::vector<std::uint8_t> write(const std::vector<Out>& objects, std::uint64_t top) {
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // The highest index is one below the size, so this width holds every reference. The containers
    // and the trailer must agree on it.
    const std::size_t refSize = widthFor(objects.size());
    std::vector<std::uint64_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(out.size());
        switch (o.kind) {
        case Out::integer:
            // Always eight bytes, the width that is read back as signed, so negative numbers
            // survive.
            out.push_back(0x13);
            appendBigEndian(out, o.number, 8);
            break;
        case Out::real: {
            std::uint64_t bits;
            std::memcpy(&bits, &o.floating, sizeof bits);
            out.push_back(0x23);
            appendBigEndian(out, bits, 8);
            break;
        }
        case Out::flagFalse: out.push_back(0x08); break;
        case Out::flagTrue: out.push_back(0x09); break;
        case Out::uid: {
            std::size_t width = widthFor(o.number);
            // The low half is the width minus one: index 300 takes two bytes and gives 81 01 2C.
            out.push_back(static_cast<std::uint8_t>(0x80 | (width - 1)));
            appendBigEndian(out, o.number, width);
            break;
        }
        case Out::text: {
            auto cps = decodeUtf8(o.string);
            // There is no error result to return, so callers must supply valid UTF-8.
            if (!cps) Runtime::fatalError("Archived text is not valid UTF-8");
            // ASCII text, the empty one included, is stored byte for byte; a single character
            // beyond it turns the whole text into UTF-16.
            bool ascii = true;
            for (char32_t c : *cps) ascii = ascii && c < 0x80;
            if (ascii) {
                appendMarker(out, 0x5, o.string.size());
                out.insert(out.end(), o.string.begin(), o.string.end());
            } else {
                std::vector<std::uint16_t> units;
                for (char32_t c : *cps) {
                    // The 20 bits left are split ten and ten: 0x1F600 - 0x10000 is 0xF600, which
                    // gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
                    if (c >= 0x10000) {
                        c -= 0x10000;
                        units.push_back(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
                        units.push_back(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
                    } else {
                        units.push_back(static_cast<std::uint16_t>(c));
                    }
                }
                // The count is in code units, so a character written as a pair counts twice.
                appendMarker(out, 0x6, units.size());
                for (auto u : units) appendBigEndian(out, u, 2);
            }
            break;
        }
        case Out::array:
            appendMarker(out, 0xA, o.refs.size());
            for (auto r : o.refs) appendBigEndian(out, r, refSize);
            break;
        case Out::dictionary:
            // The marker counts entries, while refs holds a key and a value for each.
            appendMarker(out, 0xD, o.refs.size() / 2);
            for (auto r : o.refs) appendBigEndian(out, r, refSize);
            break;
        }
    }
    const std::uint64_t tableOffset = out.size();
    // Every object starts before the table, so a width that fits the table's offset fits them all.
    const std::size_t offsetSize = widthFor(tableOffset);
    for (auto off : offsets) appendBigEndian(out, off, offsetSize);
    // Six zeros, two width bytes and three 8-byte numbers make up the 32 bytes of the trailer, in
    // the order parse reads them.
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(refSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}


// ---------------------------------------------------------------------------
// Archived objects: the keyed archive's table of objects read as values.

constexpr int maximumArchiveDepth = 32;
constexpr std::size_t maximumArchiveValues = 65536;

// Builds the value tree by letting value and object call each other along the Uid references. It
// refers to the table without owning it, so the parsed tree must outlive it. It needs its own
// cycle check because a loop made of Uid values does not show in the property list's nesting.
class ArchiveDecoder {
public:
    explicit ArchiveDecoder(const Array& objects) : objects_(objects), visiting_(objects.items.size(), false) {}

    // The value a reference names; object 0 is the archive's nil.
    tl::expected<ArchivedValue, Error> value(const NodePtr& reference, int depth) {
        using C = KeyedUnarchiver::ErrorCode;
        const auto* uid = std::get_if<Uid>(&reference->value);
        if (!uid || uid->value >= objects_.items.size())
            return tl::unexpected(makeError(C::notKeyedArchive, "a reference names no object"));
        // Nil returns before the depth and budget tests, so it counts against neither.
        if (uid->value == 0) return ArchivedValue::null();
        if (depth > maximumArchiveDepth) return tl::unexpected(makeError(C::tooDeep, "nesting too deep"));
        // Shared objects are read once per use: the budget stops an archive
        // that names one object from everywhere.
        if (++values_ > maximumArchiveValues) return tl::unexpected(makeError(C::tooLarge, "too many objects"));
        if (visiting_[uid->value]) return tl::unexpected(makeError(C::cycle, "object contains itself"));
        // Set before object goes down to the children and cleared after it, so an object used
        // twice side by side is accepted and one met inside itself is not.
        visiting_[uid->value] = true;
        auto result = object(*objects_.items[uid->value], depth);
        visiting_[uid->value] = false;
        return result;
    }

private:
    tl::expected<ArchivedValue, Error> object(const Node& node, int depth) {
        using C = KeyedUnarchiver::ErrorCode;
        ArchivedValue out;
        // Plain values may stand in the table without a class. A null gives the
        // default-constructed value, as NSNull does below.
        if (std::holds_alternative<PlistNull>(node.value)) return out;
        if (const auto* b = std::get_if<bool>(&node.value)) return ArchivedValue::flag(*b);
        if (const auto* i = std::get_if<std::int64_t>(&node.value)) return ArchivedValue::wholeNumber(*i);
        if (const auto* d = std::get_if<double>(&node.value)) return ArchivedValue::floatingNumber(*d);
        if (const auto* t = std::get_if<std::string>(&node.value)) return ArchivedValue::string(*t);
        if (std::holds_alternative<Opaque>(node.value)) {
            out.kind = ArchivedValue::Kind::other;
            return out;
        }
        const auto* fields = std::get_if<Dictionary>(&node.value);
        if (!fields) return tl::unexpected(makeError(C::notKeyedArchive, "an archived object is neither a value nor an object"));
        const auto* classRef = lookup(*fields, "$class");
        if (!classRef || !std::holds_alternative<Uid>((*classRef)->value))
            return tl::unexpected(makeError(C::notKeyedArchive, "an archived object has no class"));
        // The class is itself an entry of the table, and entry 0 is nil, so it cannot be one. An
        // index out of range ends in the same error as a class without a name.
        const auto classIndex = std::get<Uid>((*classRef)->value).value;
        const auto* classInfo = classIndex > 0 && classIndex < objects_.items.size()
                                    ? std::get_if<Dictionary>(&objects_.items[classIndex]->value)
                                    : nullptr;
        const auto* className = classInfo ? as<std::string>(lookup(*classInfo, "$classname")) : nullptr;
        if (!className) return tl::unexpected(makeError(C::notKeyedArchive, "an archived object has no class name"));

        if (*className == "NSNull") return out;
        if (*className == "NSString" || *className == "NSMutableString") {
            const auto* text = as<std::string>(lookup(*fields, "NS.string"));
            if (!text) return tl::unexpected(makeError(C::notKeyedArchive, "a text object without its text"));
            return ArchivedValue::string(*text);
        }
        if (*className == "NSArray" || *className == "NSMutableArray") {
            const auto* items = as<Array>(lookup(*fields, "NS.objects"));
            if (!items) return tl::unexpected(makeError(C::notKeyedArchive, "an array without its objects"));
            out.kind = ArchivedValue::Kind::array;
            // A nil element becomes a null value, so the others keep their positions.
            for (const auto& item : items->items) {
                auto element = value(item, depth + 1);
                if (!element) return element;
                out.elements.push_back(std::move(*element));
            }
            return out;
        }
        if (*className == "NSDictionary" || *className == "NSMutableDictionary") {
            const auto* keys = as<Array>(lookup(*fields, "NS.keys"));
            const auto* values = as<Array>(lookup(*fields, "NS.objects"));
            if (!keys || !values || keys->items.size() != values->items.size())
                return tl::unexpected(makeError(C::notKeyedArchive, "a dictionary without matching keys and values"));
            out.kind = ArchivedValue::Kind::dictionary;
            for (std::size_t i = 0; i < keys->items.size(); ++i) {
                auto key = value(keys->items[i], depth + 1);
                if (!key) return key;
                auto member = value(values->items[i], depth + 1);
                if (!member) return member;
                // A member whose key is not text is left out, but only after its value was read:
                // an error in there still fails the archive, and the value still counts against
                // the budget.
                if (key->kind != ArchivedValue::Kind::text) continue;
                for (const auto& existing : out.keys)
                    if (existing == key->text) return tl::unexpected(makeError(C::notKeyedArchive, "a key is given twice"));
                out.keys.push_back(std::move(key->text));
                out.elements.push_back(std::move(*member));
            }
            return out;
        }
        // A class not handled above is no error; its fields are left unread.
        out.kind = ArchivedValue::Kind::other;
        return out;
    }

    const Array& objects_;
    std::vector<bool> visiting_;
    std::size_t values_ = 0;
};

// The checked top of an archive: its table of objects and the root reference.
struct ArchiveTop {
    // Both pointers lead into the tree given to archiveTop, so that tree must be kept while they
    // are used.
    const Array* objects = nullptr;
    const NodePtr* root = nullptr;
};

// The first step of both ways of reading. It makes sure that the root is a reference, but leaves
// it to the caller to check that an object has that index.
tl::expected<ArchiveTop, Error> archiveTop(const NodePtr& plist) {
    auto notArchive = [](const char* why) {
        return tl::unexpected(makeError(KeyedUnarchiver::ErrorCode::notKeyedArchive, why));
    };
    const auto* top = std::get_if<Dictionary>(&plist->value);
    if (!top) return notArchive("top object is not a dictionary");
    const auto* archiver = as<std::string>(lookup(*top, "$archiver"));
    const auto* objects = as<Array>(lookup(*top, "$objects"));
    const auto* topRefs = as<Dictionary>(lookup(*top, "$top"));
    if (!archiver || *archiver != "NSKeyedArchiver" || !objects || !topRefs) return notArchive("missing archive fields");
    const auto* root = lookup(*topRefs, "root");
    if (!as<Uid>(root)) return notArchive("missing root");
    return ArchiveTop{objects, root};
}

} // namespace

namespace KeyedUnarchiver {

// Stricter than unarchivedObject: keys and values must be texts held directly in the table, so a
// wrapped text object, a number or a nested container fails the whole call. An empty dictionary
// gives an empty map.
tl::expected<std::map<std::string, std::string>, Error>
unarchivedDictionaryOfStrings(std::span<const std::uint8_t> bytes) {
    auto root = Reader(bytes).parse();
    if (!root) return tl::unexpected(root.error());
    auto notTexts = [](const char* why) {
        return tl::unexpected(makeError(ErrorCode::notDictionaryOfTexts, why));
    };
    auto top = archiveTop(*root);
    if (!top) return tl::unexpected(top.error());
    const auto* objects = top->objects;
    const auto* rootUid = as<Uid>(top->root);

    // Object 0 is the archive's nil; every reference must name another entry.
    auto objectAt = [&](const Uid* uid) -> const NodePtr* {
        // The nullptr passes through as, so a bad reference and an object of the wrong kind meet
        // the same test.
        if (!uid || uid->value == 0 || uid->value >= objects->items.size()) return nullptr;
        return &objects->items[uid->value];
    };
    const auto* rootObject = as<Dictionary>(objectAt(rootUid));
    if (!rootObject) return notTexts("root is not a dictionary");
    const auto* classInfo = as<Dictionary>(objectAt(as<Uid>(lookup(*rootObject, "$class"))));
    const auto* className = classInfo ? as<std::string>(lookup(*classInfo, "$classname")) : nullptr;
    if (!className || (*className != "NSDictionary" && *className != "NSMutableDictionary"))
        return notTexts("root is not a dictionary");
    const auto* keys = as<Array>(lookup(*rootObject, "NS.keys"));
    const auto* values = as<Array>(lookup(*rootObject, "NS.objects"));
    if (!keys || !values || keys->items.size() != values->items.size()) return notTexts("dictionary without matching keys and values");

    std::map<std::string, std::string> result;
    for (std::size_t i = 0; i < keys->items.size(); ++i) {
        const auto* key = as<std::string>(objectAt(as<Uid>(&keys->items[i])));
        const auto* value = as<std::string>(objectAt(as<Uid>(&values->items[i])));
        if (!key || !value) return notTexts("an entry is not text");
        // emplace leaves an existing key alone and says so, which keeps one of two values from
        // winning unnoticed.
        if (!result.emplace(*key, *value).second) return notTexts("a key is given twice");
    }
    return result;
}

tl::expected<ArchivedValue, Error> unarchivedObject(std::span<const std::uint8_t> bytes) {
    auto plist = Reader(bytes).parse();
    if (!plist) return tl::unexpected(plist.error());
    auto top = archiveTop(*plist);
    if (!top) return tl::unexpected(top.error());
    // The table and the root are pointers into plist, which therefore has to stay in scope until
    // the decoder is done.
    return ArchiveDecoder(*top->objects).value(*top->root, 0);
}

} // namespace KeyedUnarchiver

namespace KeyedArchiver {

// The map yields its keys sorted and without repeats, so equal dictionaries give equal bytes.
std::vector<std::uint8_t> archivedData(const std::map<std::string, std::string>& dictionary) {
    std::vector<std::pair<std::string, ArchivedValue>> members;
    for (const auto& [key, value] : dictionary) members.emplace_back(key, ArchivedValue::string(value));
    return archivedData(ArchivedValue::dictionary(std::move(members)));
}

// Two numberings are in play: add returns a position in plist, which refs hold, and append returns
// a position in objects, which uid wraps as an archive reference. Mixing them up would link the
// wrong objects. For a dictionary with the text v under the key k, the table becomes 0 nil, 1
// root, 2 k, 3 v, 4 class.
std::vector<std::uint8_t> archivedData(const ArchivedValue& root) {
    std::vector<Out> plist;
    auto add = [&](Out o) { plist.push_back(std::move(o)); return static_cast<std::uint64_t>(plist.size() - 1); };
    auto text = [&](std::string s) { return add(Out(Out::text, std::move(s))); };
    auto uid = [&](std::uint64_t v) { Out o{Out::uid}; o.number = v; return add(o); };
    auto uidArray = [&](const std::vector<std::uint64_t>& uids) {
        Out a{Out::array};
        for (auto u : uids) a.refs.push_back(uid(u));
        return add(a);
    };
    // Takes pairs of plist positions and puts all keys before all values, the order Reader
    // expects.
    auto dict = [&](std::vector<std::pair<std::uint64_t, std::uint64_t>> entries) {
        Out d{Out::dictionary};
        for (auto& e : entries) d.refs.push_back(e.first);
        for (auto& e : entries) d.refs.push_back(e.second);
        return add(d);
    };

    // The archive's objects, by index (its references); 0 is nil.
    std::vector<std::uint64_t> objects{text("$null")};
    auto append = [&](std::uint64_t plistRef) {
        objects.push_back(plistRef);
        return static_cast<std::uint64_t>(objects.size() - 1);
    };
    std::map<std::string, std::uint64_t> classes;
    // A class is described once per name and shared through its index; each use still adds a Uid
    // object of its own.
    auto classOf = [&](const std::string& name) {
        if (auto it = classes.find(name); it != classes.end()) return it->second;
        Out names{Out::array};
        names.refs = {text(name), text("NSObject")};
        auto namesRef = add(names);
        return classes[name] = append(dict({{text("$classname"), text(name)}, {text("$classes"), namesRef}}));
    };
    // Returns the value's index in objects. It is a std::function because a plain lambda cannot
    // call itself by name.
    std::function<std::uint64_t(const ArchivedValue&)> archive = [&](const ArchivedValue& value) -> std::uint64_t {
        switch (value.kind) {
        case ArchivedValue::Kind::null: {
            // Takes the index before anything else is appended, so a parent comes ahead of its
            // children and the root gets index 1. The 0 is the plist position of $null and holds
            // the place until the finished object replaces it.
            const auto index = append(0);
            const auto object = dict({{text("$class"), uid(classOf("NSNull"))}});
            objects[index] = object;
            return index;
        }
        case ArchivedValue::Kind::boolean: return append(add(Out(value.boolean ? Out::flagTrue : Out::flagFalse)));
        case ArchivedValue::Kind::integer: {
            Out o{Out::integer};
            o.number = static_cast<std::uint64_t>(value.integer);
            return append(add(o));
        }
        case ArchivedValue::Kind::real: {
            Out o{Out::real};
            o.floating = value.real;
            return append(add(o));
        }
        case ArchivedValue::Kind::text: return append(text(value.text));
        case ArchivedValue::Kind::array: {
            const auto index = append(0);
            std::vector<std::uint64_t> items;
            for (const auto& element : value.elements) items.push_back(archive(element));
            const auto object = dict({{text("NS.objects"), uidArray(items)}, {text("$class"), uid(classOf("NSArray"))}});
            // Stored by index because the appends in between may have moved the vector's storage.
            objects[index] = object;
            return index;
        }
        case ArchivedValue::Kind::dictionary: {
            const auto index = append(0);
            std::vector<std::uint64_t> keys, values;
            // All keys enter the table before the first value. There must be as many keys as
            // elements, since both readers refuse arrays of different lengths.
            for (const auto& key : value.keys) keys.push_back(append(text(key)));
            for (const auto& element : value.elements) values.push_back(archive(element));
            const auto object = dict({{text("NS.keys"), uidArray(keys)},
                                      {text("NS.objects"), uidArray(values)},
                                      {text("$class"), uid(classOf("NSDictionary"))}});
            objects[index] = object;
            return index;
        }
        case ArchivedValue::Kind::other: break;
        }
        // Reached for the kind other, whose contents were not kept when it was read. No return
        // follows, so this call must not come back.
        Runtime::fatalError("Only null, flags, numbers, texts, arrays and dictionaries can be archived");
    };
    // Has to run before objects is copied into refs below, because archiving is what fills it.
    const std::uint64_t rootIndex = archive(root);

    Out objectsArray{Out::array};
    objectsArray.refs = objects;
    auto objectsRef = add(objectsArray);
    Out version{Out::integer};
    version.number = 100000;
    // These are the names archiveTop looks up. The root is given as a Uid, an index in objects,
    // while $objects is an ordinary property list reference.
    auto top = dict({{text("$version"), add(version)},
                     {text("$archiver"), text("NSKeyedArchiver")},
                     {text("$top"), dict({{text("root"), uid(rootIndex)}})},
                     {text("$objects"), objectsRef}});
    return write(plist, top);
}

} // namespace KeyedArchiver

// Sets the kind together with the field that belongs to it, as the factories below do; the fields
// of other kinds keep their defaults.
ArchivedValue ArchivedValue::flag(bool value) {
    ArchivedValue v;
    v.kind = Kind::boolean;
    v.boolean = value;
    return v;
}

ArchivedValue ArchivedValue::wholeNumber(std::int64_t value) {
    ArchivedValue v;
    v.kind = Kind::integer;
    v.integer = value;
    return v;
}

ArchivedValue ArchivedValue::floatingNumber(double value) {
    ArchivedValue v;
    v.kind = Kind::real;
    v.real = value;
    return v;
}

// The text is taken unchecked; that it is UTF-8 matters once write encodes it.
ArchivedValue ArchivedValue::string(std::string value) {
    ArchivedValue v;
    v.kind = Kind::text;
    v.text = std::move(value);
    return v;
}

ArchivedValue ArchivedValue::array(std::vector<ArchivedValue> items) {
    ArchivedValue v;
    v.kind = Kind::array;
    v.elements = std::move(items);
    return v;
}

// Splits the members into two parallel lists, so keys[i] belongs to elements[i]. Repeated keys are
// not looked for here, yet ArchiveDecoder refuses an archive that has them, so callers should pass
// distinct ones.
ArchivedValue ArchivedValue::dictionary(std::vector<std::pair<std::string, ArchivedValue>> members) {
    ArchivedValue v;
    v.kind = Kind::dictionary;
    for (auto& [key, value] : members) {
        v.keys.push_back(std::move(key));
        v.elements.push_back(std::move(value));
    }
    return v;
}

} // namespace Foundation
