/*
 * Turns JSON text into a tree that decoders read from, and turns encoded values back into JSON
 * text. Reading goes from the bytes through the checks and the library's parser into a Node tree;
 * decoders and their containers then walk it by handle, adding a path link at each step for use in
 * errors. Writing does not build such a tree: encoders fill OutputSlots that point into one shared
 * text buffer, and a final pass over the slots produces the document. A JSONNode handle therefore
 * stands for a Node while decoding and for an OutputSlot while encoding, and the two must not be
 * mixed. A slot has to be prepared before its text is appended, and its end recorded straight
 * afterwards.
 */
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/Internals/JSONNode.hpp"
#include "Platform/Foundation/Coding/JSONText.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Foundation {

using detail::Node;
using detail::handle;

namespace {

// Callers get a reference, so the fallback has to be a static that outlives the call.
const UserInfo& emptyUserInfo() {
    static const UserInfo empty;
    return empty;
}

// Covers both a null context and a context without user info, so decoders and encoders can be made
// with neither.
const UserInfo& userInfoOf(const detail::CodingContext* context) {
    return context && context->userInfo ? *context->userInfo : emptyUserInfo();
}

// The shortest text that reads back as the same double.
std::string doubleText(double value) {
    // The shortest form of a double takes at most 24 characters, so 64 leaves ample room and the
    // std::to_string branch is a mere fallback.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// Spells a number for error messages. Integers go through their own 64-bit types, because a detour
// through double would change digits above 2^53 and the message would name a number that is not in
// the input.
std::string numberText(const Node& value) {
    switch (value.type()) {
    case Node::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Node::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    default: return doubleText(value.get<double>());
    }
}

// Integral doubles within the 64-bit ranges, exactly.
constexpr double twoTo63 = 9223372036854775808.0;
// Both powers of two are exact as doubles, while the largest 64-bit integers are not: 2^64 - 1
// would round up to 2^64. That is why the range checks compare with "less than" against these
// bounds.
constexpr double twoTo64 = 18446744073709551616.0;

} // namespace

// Splits the key into words first and joins them in lower case with underscores afterwards. For
// "myURLProperty" the words are [0,2) "my", [2,5) "URL" and [5,13) "Property", which gives
// "my_url_property".
std::string convertToSnakeCase(std::string_view key) {
    if (key.empty()) return std::string(key);
    auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    std::vector<std::pair<std::size_t, std::size_t>> words;  // [begin, end)
    std::size_t wordStart = 0;
    // Starting at 1 keeps a leading capital inside the first word; from 0, "Name" would begin with
    // an empty word and come out as "_name".
    std::size_t search = 1;
    const std::size_t end = key.size();
    while (true) {
        std::size_t upper = search;
        while (upper < end && !isUpper(key[upper])) ++upper;
        if (upper >= end) break;
        words.emplace_back(wordStart, upper);
        // Looks for the end of the run of capitals. Whatever is not a lower-case letter counts as
        // part of the run, digits too: "a1B2c" splits into "a1", "B" and "2c" and becomes
        // "a1_b_2c".
        std::size_t lower = upper;
        while (lower < end && !isLower(key[lower])) ++lower;
        // The run reaches the end of the key, so it is one last word: in "myURL" the word starting
        // at 2 is added after the loop, giving "my_url".
        if (lower >= end) {
            wordStart = upper;
            search = end;
            break;
        }
        // A single capital followed by a lower-case letter simply starts a word, as the N in
        // "myName" does.
        if (lower == upper + 1) {
            wordStart = upper;
        } else {
            // With several capitals, the last one belongs to the word that follows: the run "URLP"
            // before "roperty" yields the word "URL", and the next word starts at "P".
            words.emplace_back(upper, lower - 1);
            wordStart = lower - 1;
        }
        // The character at `lower` is known to be lower case, so the search for the next capital
        // can skip it.
        search = lower + 1;
    }
    // The last word is still open here. A key without inner capitals has just this one word and
    // gets no underscore.
    words.emplace_back(wordStart, end);
    std::string result;
    result.reserve(key.size() + words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) result.push_back('_');
        for (std::size_t at = words[i].first; at < words[i].second; ++at) {
            const char c = key[at];
            // Only ASCII capitals are changed, so the bytes of multi-byte UTF-8 characters pass
            // through intact.
            result.push_back(isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    return result;
}

std::string_view toString(JSONKind kind) {
    switch (kind) {
    case JSONKind::null: return "null";
    case JSONKind::boolean: return "boolean";
    case JSONKind::number: return "number";
    case JSONKind::string: return "string";
    case JSONKind::array: return "array";
    case JSONKind::object: return "object";
    }
    // Reached only for a value that is none of the enumerators above.
    return "null";
}

// ----------------------------------------------------------------------------
// Paths.

namespace detail {

namespace {
// Builds the path from the chain of parent pointers, which runs from the innermost step outwards;
// the steps are gathered first and then added in reverse. The root link adds no step. The parents
// are followed as raw pointers, so they must still be alive when a path is asked for.
void collect(const PathLink* link, CodingPath& path) {
    std::vector<const PathLink*> links;
    for (; link && !link->isRoot; link = link->parent) links.push_back(link);
    // One more than the links, so that pathWith can append its step without growing the vector
    // again.
    path.reserve(links.size() + 1);
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        const PathLink* step = *it;
        // An index of zero or more marks an array element; a negative one means that the step is a
        // member name.
        path.push_back(step->index >= 0 ? CodingKey::index(step->index) : CodingKey::key(step->key));
    }
}
} // namespace

CodingPath PathLink::path() const {
    CodingPath path;
    collect(this, path);
    return path;
}

// Names a child that has no link of its own, such as a member that an error is about, by adding it
// after this link's path.
CodingPath PathLink::pathWith(std::string_view name) const {
    CodingPath path;
    collect(this, path);
    path.push_back(CodingKey::key(name));
    return path;
}

CodingPath PathLink::pathWith(int position) const {
    CodingPath path;
    collect(this, path);
    path.push_back(CodingKey::index(position));
    return path;
}

// The library keeps three number types apart by how the text was written; messages need just one
// word for them. The default takes in the library's remaining types, which are not JSON values.
std::string_view describeKind(const Node& value) {
    switch (value.type()) {
    case Node::value_t::null: return "null";
    case Node::value_t::boolean: return "a boolean";
    case Node::value_t::number_integer:
    case Node::value_t::number_unsigned:
    case Node::value_t::number_float: return "a number";
    case Node::value_t::string: return "a string";
    case Node::value_t::array: return "an array";
    case Node::value_t::object: return "a dictionary";
    default: return "nothing";
    }
}

// Decodes each sequence into its code point while checking its form, then tests the code point
// itself, since a sequence can be well shaped and still be forbidden.
bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        std::uint32_t codePoint;
        // The leading bits of the first byte give the length of the sequence. A byte that matches
        // none of the patterns, such as a stray continuation byte 0x80 to 0xBF, ends the check.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop below would read
        // past it.
        if (i + length > size) return false;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0,
        // below 0x80, and is refused as overlong; ED A0 80 decodes to 0xD800, a surrogate; a lead
        // byte of F5 gives at least 0x140000, above the limit.
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// One pass that counts open brackets without pairing them, so it can run on text that has not been
// parsed. With a maximum of 2, "[[[" returns offset 2, and "[[],[]]" stays within the limit
// because each closing bracket lowers the depth again.
std::optional<std::size_t> excessiveNesting(std::string_view bytes, int maximum) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maximum) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

// Turns both sources of failure, the check of the text and the library's exceptions, into a
// description in `problem`. That string is left as it was on success.
std::optional<Node> parseDocument(std::string_view bytes, std::string& problem) {
    // Comes before the library's parser, so when both would object it is this description that the
    // caller sees.
    if (auto found = jsonTextProblem(bytes)) {
        problem = std::move(*found);
        return std::nullopt;
    }
    try {
        return Node::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& error) {
        // The view points into the exception, so the text is copied into `problem` before the
        // handler ends.
        std::string_view text = error.what();
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        if (auto close = text.find("] "); !text.empty() && text.front() == '[' && close != std::string_view::npos)
            text.remove_prefix(close + 2);
        problem = std::string(text);
        return std::nullopt;
    }
}

namespace {

// Collects the serializer's output in a byte buffer.
class ByteSink final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    // Keeps a reference, so the vector must outlive the serializer that writes through this sink.
    explicit ByteSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void write_character(char c) override { bytes_.push_back(static_cast<std::uint8_t>(c)); }
    void write_characters(const char* text, std::size_t length) override {
        bytes_.insert(bytes_.end(), reinterpret_cast<const std::uint8_t*>(text),
                      reinterpret_cast<const std::uint8_t*>(text) + length);
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

void dumpInto(nlohmann::detail::output_adapter_t<char> sink, const Node& document, bool prettyPrinted) {
    // With the `replace` handler, bytes that are not UTF-8 are written as the replacement
    // character U+FFFD; the library's default would throw instead. appendKey relies on this for
    // its odd names.
    nlohmann::detail::serializer<Node> serializer(std::move(sink), ' ', Node::error_handler_t::replace);
    // The `false` leaves characters outside ASCII as they are rather than escaping them. The
    // indent step counts just for pretty output.
    serializer.dump(document, prettyPrinted, false, prettyPrinted ? 2 : 0);
}

} // namespace

std::string serializeDocument(const Node& document, bool prettyPrinted, std::size_t sizeHint) {
    std::string text;
    text.reserve(sizeHint);
    dumpInto(nlohmann::detail::output_adapter<char>(text), document, prettyPrinted);
    return text;
}

std::vector<std::uint8_t> serializeDocumentBytes(const Node& document, bool prettyPrinted, std::size_t sizeHint) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(sizeHint);
    // The sink is shared because the library's serializer holds its output adapter by shared
    // pointer. It writes into `bytes`, which is complete once the call returns.
    dumpInto(std::make_shared<ByteSink>(bytes), document, prettyPrinted);
    return bytes;
}

// ----------------------------------------------------------------------------
// Documents.

JSONDocument::JSONDocument() : json_(handle(*new Node())) {}
// The handle was made from a heap Node in the constructor; it is turned back into that type so
// that delete runs the Node's destructor and frees the whole tree.
JSONDocument::~JSONDocument() { delete &node(json_); }

namespace {
// Shared end of both ways of parsing. The error has an empty coding path because it concerns the
// whole text, and carries the description of the problem as its underlying error.
DecodeResult parseInto(Node& into, std::optional<Node> parsed, const std::string& problem) {
    if (!parsed) {
        return tl::unexpected(DecodingError::dataCorrupted(
            {}, "The given data was not valid JSON.", Error(std::string(cocoaErrorDomain), 3840, problem)));
    }
    // Reached only on success, so a failed parse leaves the earlier tree in place. The root node
    // keeps its address, but handles to nodes below it end with the old tree.
    into = std::move(*parsed);
    return {};
}
} // namespace

DecodeResult JSONDocument::parse(std::string_view bytes) {
    std::string problem;
    auto parsed = parseDocument(bytes, problem);
    return parseInto(node(json_), std::move(parsed), problem);
}

// Takes the same steps as parse but lets the text be split among threads; the tree and the error
// are handled alike.
DecodeResult JSONDocument::parseInParts(std::string_view bytes) {
    std::string problem;
    auto parsed = parseDocumentInParts(bytes, problem);
    return parseInto(node(json_), std::move(parsed), problem);
}

// ----------------------------------------------------------------------------
// The output of an encoding.
//
// Values are turned into JSON text as they are encoded: a scalar's text goes
// into one buffer at once, and the document keeps only where each piece is,
// so that the members of an object can be written in key order at the end
// whatever order they came in, and a member written twice keeps its last value.


struct OutputSlot {
    // `unset` is a place that was handed out but not written yet. The difference matters: an unset
    // slot may still become any kind, while a written one refuses to change kind unless it holds
    // null.
    enum class Kind : std::uint8_t { unset, scalar, array, object };
    Kind kind = Kind::unset;
    bool null = false;          // a scalar null, which a container may still replace
    bool ordered = true;        // an object whose members came in increasing key order
    bool indexed = false;       // an object whose members are found through an index
    std::uint32_t count = 0;    // members or elements
    // Offsets rather than pointers, because the shared text buffer moves when it grows.
    std::size_t begin = 0;      // a scalar's text in the output's text
    std::size_t end = 0;
    std::string_view key;       // a member's name (in the output's key storage)
    // The children form a singly linked list in the order they arrived; `next` links this slot to
    // its sibling in its parent's list.
    OutputSlot* first = nullptr;
    OutputSlot* last = nullptr;
    OutputSlot* next = nullptr;
    // Leads from a bare handle back to the storage, so that functions given just a slot can add
    // text, names and slots.
    class OutputDocument* document = nullptr;
};

// The number of slots in one chunk; kKeyBlock below is counted in bytes. Both sizes are fixed, so
// that an array given back by one document fits the next.
inline constexpr std::size_t kSlotChunk = 1024;
inline constexpr std::size_t kKeyBlock = 16384;

// Memory of finished documents kept for the next ones, within a bound: a
// document's storage, given back to the system and taken again for every
// encoding, would cost more in fresh pages than the writing itself.
class OutputMemory {
public:
    static OutputMemory& shared() {
        static auto* memory = new OutputMemory();  // never destroyed: documents may end while the process exits
        return *memory;
    }

    // A kept chunk still holds the slots of an earlier document; OutputDocument::make resets each
    // slot as it hands it out.
    std::unique_ptr<OutputSlot[]> takeChunk() { return take(chunks_, kSlotChunk); }
    std::unique_ptr<char[]> takeKeyBlock() { return take(keyBlocks_, kKeyBlock); }

    // Hands out the kept buffer with its capacity but no content. A second document that starts
    // meanwhile finds an empty string and grows its own.
    std::string takeText() {
        std::lock_guard lock(mutex_);
        std::string text = std::move(text_);
        // A moved-from string has no specified state. A fresh one has a small capacity, which
        // giveBack compares against when a buffer returns.
        text_ = std::string();
        text.clear();
        return text;
    }

    // Moves over what fits within the bounds. Whatever is left stays in the caller's containers
    // and is freed along with them.
    void giveBack(std::vector<std::unique_ptr<OutputSlot[]>>& chunks, std::vector<std::unique_ptr<char[]>>& keyBlocks,
                  std::string& text) {
        std::lock_guard lock(mutex_);
        while (!chunks.empty() && chunks_.size() < kMaxChunks) {
            chunks_.push_back(std::move(chunks.back()));
            chunks.pop_back();
        }
        while (!keyBlocks.empty() && keyBlocks_.size() < kMaxKeyBlocks) {
            keyBlocks_.push_back(std::move(keyBlocks.back()));
            keyBlocks.pop_back();
        }
        // One buffer is kept, the largest seen that stays within the bound, so one huge document
        // does not hold on to its memory.
        if (text.capacity() <= kMaxText && text.capacity() > text_.capacity()) text_ = std::move(text);
    }

private:
    // A kept array, or a new one of `size` elements.
    template <class T>
    std::unique_ptr<T[]> take(std::vector<std::unique_ptr<T[]>>& kept, std::size_t size) {
        {
            // The inner block ends the lock before the allocation below, so other threads need not
            // wait for it.
            std::lock_guard lock(mutex_);
            if (!kept.empty()) {
                auto array = std::move(kept.back());
                kept.pop_back();
                return array;
            }
        }
        // Plain `new T[]` leaves the characters of a name block uninitialized, where
        // std::make_unique would first fill them with zeros.
        return std::unique_ptr<T[]>(new T[size]);
    }

    // About 8 MB of slots, 1 MB of names and 4 MB of text.
    static constexpr std::size_t kMaxChunks = 8 * 1024 * 1024 / (kSlotChunk * sizeof(OutputSlot));
    // 1 MB in blocks of 16384 bytes makes 64 blocks.
    static constexpr std::size_t kMaxKeyBlocks = 1024 * 1024 / kKeyBlock;
    static constexpr std::size_t kMaxText = 4 * 1024 * 1024;
    std::mutex mutex_;
    std::vector<std::unique_ptr<OutputSlot[]>> chunks_;
    std::vector<std::unique_ptr<char[]>> keyBlocks_;
    std::string text_;
};

class OutputDocument {
public:
    // The root slot is made in the body, when the chunk list and its counters are already
    // initialized.
    OutputDocument() : text_(OutputMemory::shared().takeText()) { root_ = make(); }
    // After this, handles, slots and names of the document are no longer valid: their memory may
    // already be serving another document.
    ~OutputDocument() { OutputMemory::shared().giveBack(chunks_, keyBlocks_, text_); }
    OutputDocument(const OutputDocument&) = delete;
    OutputDocument& operator=(const OutputDocument&) = delete;

    OutputSlot* root() { return root_; }
    std::string& text() { return text_; }

    // Hands out the next slot of the last chunk. Chunks are separate arrays that never move, so
    // slot addresses, and the handles made from them, stay good while the document lives.
    OutputSlot* make() {
        if (used_ == kSlotChunk) {
            chunks_.push_back(OutputMemory::shared().takeChunk());
            used_ = 0;
        }
        // The slot may hold remains of an earlier document, so it is overwritten with the defaults
        // before its document pointer is set.
        OutputSlot* slot = &chunks_.back()[used_++];
        *slot = OutputSlot{};
        slot->document = this;
        ++slots_;
        return slot;
    }

    // Copies a name into the document's own storage, so that a slot's key stays valid after the
    // caller's string is gone.
    std::string_view keep(std::string_view key) {
        // Names longer than 4096 bytes get an allocation of their own. Since a block is left only
        // when the next name does not fit, less than 4096 bytes are wasted at its end.
        if (key.size() > kKeyBlock / 4) {
            bigKeys_.push_back(std::make_unique<char[]>(key.size()));
            std::memcpy(bigKeys_.back().get(), key.data(), key.size());
            return {bigKeys_.back().get(), key.size()};
        }
        if (keyBlocks_.empty() || keyUsed_ + key.size() > kKeyBlock) {
            keyBlocks_.push_back(OutputMemory::shared().takeKeyBlock());
            keyUsed_ = 0;
        }
        char* place = keyBlocks_.back().get() + keyUsed_;
        // An empty view may have a null data pointer, which memcpy must not be given even for a
        // length of zero.
        if (!key.empty()) std::memcpy(place, key.data(), key.size());
        keyUsed_ += key.size();
        keyBytes_ += key.size();
        return {place, key.size()};
    }

    // Index of a large object whose members came out of order.
    std::unordered_map<std::string_view, OutputSlot*>& index(const OutputSlot* object) { return indexes_[object]; }
    void dropIndex(const OutputSlot* object) { indexes_.erase(object); }

    // An estimate for reserving, not a limit. The 4 per slot stands for two quotes, a colon and a
    // comma: {"a":1} has 1 byte of text, 1 of names and 2 slots, so the hint is 10 for 7
    // characters written.
    std::size_t sizeHint(bool prettyPrinted) const {
        const std::size_t compact = text_.size() + keyBytes_ + slots_ * 4;
        return prettyPrinted ? compact * 2 : compact;
    }

private:
    std::vector<std::unique_ptr<OutputSlot[]>> chunks_;
    // Starts as if a chunk were full, so the first call of make takes one.
    std::size_t used_ = kSlotChunk;
    std::size_t slots_ = 0;
    std::vector<std::unique_ptr<char[]>> keyBlocks_;
    std::vector<std::unique_ptr<char[]>> bigKeys_;
    std::size_t keyUsed_ = 0;
    std::size_t keyBytes_ = 0;
    std::string text_;
    // Keyed by the object's slot address. The names inside are views into the key storage above,
    // which lives equally long.
    std::unordered_map<const OutputSlot*, std::unordered_map<std::string_view, OutputSlot*>> indexes_;
    OutputSlot* root_ = nullptr;
};

namespace {

// Valid only for handles that came from handleOf; a decoder's handle points at a Node instead.
OutputSlot& slotOf(JSONNode* handle) { return *reinterpret_cast<OutputSlot*>(handle); }
JSONNode* handleOf(OutputSlot* slot) { return reinterpret_cast<JSONNode*>(slot); }

// Forgets what a slot held.
void reset(OutputSlot& slot, OutputSlot::Kind kind) {
    // The index has to go while the flag still says that there is one; left behind, it would lead
    // later lookups to members that the object no longer has.
    if (slot.indexed) slot.document->dropIndex(&slot);
    slot.kind = kind;
    slot.null = false;
    slot.ordered = true;
    slot.indexed = false;
    slot.count = 0;
    slot.begin = slot.end = 0;
    // The old children are just unlinked, and their memory stays with the document until it ends.
    // `key`, `next` and `document` are left alone, so the slot keeps its place in its parent's
    // list.
    slot.first = slot.last = nullptr;
}

// Text as the JSON library writes it (its escapes; other bytes as they are).
void appendEscaped(std::string& out, std::string_view text) {
    // Copies stretches of ordinary bytes in one go and stops only at those that need an escape.
    // Bytes from 0x80 up are passed on unchecked, so the callers test for valid UTF-8 first.
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the stretch not copied yet; after an escape it moves just past the escaped byte.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

// A member name; one that is not UTF-8 is written as the JSON library writes it.
void appendKey(std::string& out, std::string_view key) {
    // Names are stored unchecked when a member is added, so the check happens here. Unlike a
    // string value, a bad name does not make the encoding fail.
    if (isValidUTF8(key)) return appendEscaped(out, key);
    out += serializeDocument(Node(std::string(key)), false);
}

void appendIndent(std::string& out, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Lists of an object's members being put in order, one per depth, reused
// (a deque: the list of an outer object stays where it is as deeper ones are added).
using MemberLists = std::deque<std::vector<const OutputSlot*>>;

// Writes a slot and everything below it. `text` is the buffer the scalars were collected in and
// `out` the finished document, so a scalar is copied by its range without being formatted again.
void write(std::string& out, const std::string& text, const OutputSlot& slot, bool pretty, int depth, MemberLists& lists) {
    switch (slot.kind) {
    case OutputSlot::Kind::scalar: out.append(text, slot.begin, slot.end - slot.begin); return;
    case OutputSlot::Kind::unset: out.append("{}"); return;
    case OutputSlot::Kind::array: {
        if (slot.count == 0) {
            out.append("[]");
            return;
        }
        out.push_back('[');
        for (const OutputSlot* child = slot.first; child; child = child->next) {
            if (child != slot.first) out.push_back(',');
            if (pretty) appendIndent(out, depth + 1);
            write(out, text, *child, pretty, depth + 1, lists);
        }
        if (pretty) appendIndent(out, depth);
        out.push_back(']');
        return;
    }
    case OutputSlot::Kind::object: {
        if (slot.count == 0) {
            out.append("{}");
            return;
        }
        // Writes one member. The caller says whether it is the first, because the two loops below
        // go through the members in different ways.
        const auto member = [&](const OutputSlot& child, bool firstMember) {
            if (!firstMember) out.push_back(',');
            if (pretty) appendIndent(out, depth + 1);
            appendKey(out, child.key);
            out.append(pretty ? ": " : ":");
            write(out, text, child, pretty, depth + 1, lists);
        };
        out.push_back('{');
        // The list is already in key order here, which spares the copy and the sort.
        if (slot.ordered) {
            for (const OutputSlot* child = slot.first; child; child = child->next) member(*child, child == slot.first);
        } else {
            // One list per depth is enough: siblings at the same depth are written one after the
            // other, while deeper objects use later entries and leave this one alone.
            if (lists.size() <= static_cast<std::size_t>(depth)) lists.resize(static_cast<std::size_t>(depth) + 1);
            auto& members = lists[static_cast<std::size_t>(depth)];
            members.clear();
            for (const OutputSlot* child = slot.first; child; child = child->next) members.push_back(child);
            // Compares names byte by byte, so "B" comes before "a". memberSlot never lets one
            // object hold the same name twice, so there are no ties to settle.
            std::sort(members.begin(), members.end(), [](const OutputSlot* a, const OutputSlot* b) { return a->key < b->key; });
            for (std::size_t i = 0; i < members.size(); ++i) member(*members[i], i == 0);
        }
        if (pretty) appendIndent(out, depth);
        out.push_back('}');
        return;
    }
    }
}

// The member slot for `key` in `object`: a new one, or the one already there, emptied.
OutputSlot* memberSlot(OutputSlot& object, std::string_view key) {
    // Looks the name up by the cheapest way that is certain: the index if there is one, no search
    // at all if the name sorts after the last member of an ordered object, else the last member
    // and then the whole list.
    OutputDocument& document = *object.document;
    OutputSlot* found = nullptr;
    if (object.indexed) {
        auto& index = document.index(&object);
        if (auto it = index.find(key); it != index.end()) found = it->second;
    } else if (object.last && (!object.ordered || !(object.last->key < key))) {
        // In an object whose members came in order, a name after the last is new.
        if (object.last->key == key) {
            found = object.last;
        } else {
            for (OutputSlot* child = object.first; child; child = child->next)
                if (child->key == key) {
                    found = child;
                    break;
                }
        }
    }
    if (found) {
        // A repeated name reuses its slot, which drops the old value and keeps the member count
        // right. Text already written for the old value stays in the buffer, but no slot refers to
        // it any more.
        reset(*found, OutputSlot::Kind::unset);
        return found;
    }
    OutputSlot* child = document.make();
    child->key = document.keep(key);
    // The first name that does not sort after its predecessor ends the order: after "b", adding
    // "a" clears the flag, and the object is sorted when it is written.
    if (object.last && !(object.last->key < child->key)) {
        object.ordered = false;
        // Many members out of order: find them through an index from now on.
        if (!object.indexed && object.count >= 32) {
            // Built from the members linked so far. The new child is not among them yet; it is
            // added below, together with all later ones.
            auto& index = document.index(&object);
            for (OutputSlot* each = object.first; each; each = each->next) index.emplace(each->key, each);
            object.indexed = true;
        }
    }
    if (object.indexed) document.index(&object).emplace(child->key, child);
    if (object.last) object.last->next = child;
    else object.first = child;
    object.last = child;
    ++object.count;
    return child;
}

OutputSlot* elementSlot(OutputSlot& array) {
    OutputSlot* child = array.document->make();
    if (array.last) array.last->next = child;
    else array.first = child;
    array.last = child;
    // The count is raised after linking; UnkeyedEncodingContainer::append reads it beforehand to
    // get the new element's position.
    ++array.count;
    return child;
}

// Closes the range of a scalar: the caller notes the size of the buffer, appends the text and then
// calls this. Nothing else may be appended in between, or it would become part of the value.
void setScalar(OutputSlot& slot, std::size_t begin) {
    slot.kind = OutputSlot::Kind::scalar;
    slot.begin = begin;
    slot.end = slot.document->text().size();
}

} // namespace

// Copies a finished tree into slots, calling itself for members and elements. Each case resets the
// slot first, so whatever was written there before is replaced, and no check for an earlier value
// is made.
void assignEncodedNode(JSONNode* handle, const Node& value) {
    OutputSlot& slot = slotOf(handle);
    std::string& text = slot.document->text();
    switch (value.type()) {
    case Node::value_t::object:
        reset(slot, OutputSlot::Kind::object);
        // The library iterates an object in key order, so each name sorts after the last one and
        // memberSlot has nothing to search.
        for (const auto& [key, member] : value.items()) assignEncodedNode(handleOf(memberSlot(slot, key)), member);
        return;
    case Node::value_t::array:
        reset(slot, OutputSlot::Kind::array);
        for (const auto& element : value) assignEncodedNode(handleOf(elementSlot(slot)), element);
        return;
    default: {
        reset(slot, OutputSlot::Kind::scalar);
        const std::size_t begin = text.size();
        text += serializeDocument(value, false);
        setScalar(slot, begin);
        // Set after the reset, which clears the flag. It lets an encoder still put another value
        // in place of this null.
        slot.null = value.is_null();
        return;
    }
    }
}

JSONOutput::JSONOutput() : document_(new OutputDocument()) {}
JSONOutput::~JSONOutput() { delete document_; }

JSONNode* JSONOutput::root() { return handleOf(document_->root()); }

namespace {
template <class Sink>
tl::expected<Sink, EncodingError> writeDocument(OutputDocument& document, bool prettyPrinted, std::string_view type) {
    const OutputSlot& root = *document.root();
    // An untouched root means that the value wrote nothing at all. This is an error at the top
    // level, while a nested value in the same state becomes {}.
    if (root.kind == OutputSlot::Kind::unset) {
        return tl::unexpected(EncodingError::invalidValue(std::string(type), {},
                                                          "Top-level " + std::string(type) + " did not encode any values."));
    }
    std::string out;
    out.reserve(document.sizeHint(prettyPrinted));
    MemberLists lists;
    // Depth 0 is the root; the lists grow as deeper unordered objects are met.
    write(out, document.text(), root, prettyPrinted, 0, lists);
    return Sink(std::move(out));
}
} // namespace

tl::expected<std::string, EncodingError> JSONOutput::serialize(bool prettyPrinted, std::string_view type) const {
    return writeDocument<std::string>(*document_, prettyPrinted, type);
}

tl::expected<Data, EncodingError> JSONOutput::serializeToData(bool prettyPrinted, std::string_view type) const {
    // Goes through text first, so that both forms of output are the same bytes and fail with the
    // same errors.
    auto text = writeDocument<std::string>(*document_, prettyPrinted, type);
    if (!text) return tl::unexpected(std::move(text.error()));
    return Data::fromString(*text);
}

void memberNotCodable(const std::string& key, const std::string& type, const char* direction) {
    Runtime::fatalError("The member \"" + key + "\" of " + type + " cannot be " + direction);
}

void settleEncodedNode(JSONNode* pointer) {
    OutputSlot& slot = slotOf(pointer);
    // Fixes the kind as object, so a later attempt to write a single value there counts as a
    // second write. Slots that hold something are not touched.
    if (slot.kind == OutputSlot::Kind::unset) reset(slot, OutputSlot::Kind::object);
}

} // namespace detail

// ----------------------------------------------------------------------------
// Decoder.

const UserInfo& Decoder::userInfo() const { return userInfoOf(context_); }

JSONKind Decoder::kind() const {
    switch (detail::node(node_).type()) {
    case Node::value_t::boolean: return JSONKind::boolean;
    case Node::value_t::number_integer:
    case Node::value_t::number_unsigned:
    case Node::value_t::number_float: return JSONKind::number;
    case Node::value_t::string: return JSONKind::string;
    case Node::value_t::array: return JSONKind::array;
    case Node::value_t::object: return JSONKind::object;
    // Null, and with it the library's types that JSON text cannot express.
    default: return JSONKind::null;
    }
}

DecodingError Decoder::mismatch(std::string_view type) const {
    const Node& value = detail::node(node_);
    // Null gets a different error from a wrong type, so a caller can tell an absent value from an
    // unsuitable one.
    if (value.is_null()) {
        return DecodingError::valueNotFound(std::string(type), codingPath(),
                                            "Expected " + std::string(type) + " value but found null instead.");
    }
    return DecodingError::typeMismatch(std::string(type), codingPath(),
                                       "Expected to decode " + std::string(type) + " but found " +
                                           std::string(detail::describeKind(value)) + " instead.");
}

DecodingError Decoder::typeMismatch(std::string type, std::string description) const {
    return DecodingError::typeMismatch(std::move(type), codingPath(), std::move(description));
}

DecodingError Decoder::dataCorrupted(std::string description) const {
    return DecodingError::dataCorrupted(codingPath(), std::move(description));
}

Decoded<KeyedDecodingContainer> Decoder::container() const {
    const Node& value = detail::node(node_);
    // The containers read the node as an object without asking again, so this test is what they
    // rest on; unkeyedContainer does the same for arrays.
    if (value.is_object()) return KeyedDecodingContainer(node_, link_, context_);
    // Handled before mismatch, which would also report a missing value but with a more general
    // message.
    if (value.is_null()) {
        return tl::unexpected(DecodingError::valueNotFound(
            "Dictionary<String, Any>", codingPath(), "Cannot get keyed decoding container -- found null value instead."));
    }
    return tl::unexpected(mismatch("Dictionary<String, Any>"));
}

Decoded<UnkeyedDecodingContainer> Decoder::unkeyedContainer() const {
    const Node& value = detail::node(node_);
    if (value.is_array()) return UnkeyedDecodingContainer(node_, link_, context_);
    if (value.is_null()) {
        return tl::unexpected(DecodingError::valueNotFound(
            "Array<Any>", codingPath(), "Cannot get unkeyed decoding container -- found null value instead."));
    }
    return tl::unexpected(mismatch("Array<Any>"));
}

// The container keeps a reference to this decoder, so it must not outlive it.
SingleValueDecodingContainer Decoder::singleValueContainer() const { return SingleValueDecodingContainer(*this); }

Decoded<bool> Decoder::decodeBool() const {
    const Node& value = detail::node(node_);
    if (value.is_boolean()) return value.get<bool>();
    return tl::unexpected(mismatch("Bool"));
}

Decoded<std::string> Decoder::decodeString() const {
    const Node& value = detail::node(node_);
    if (value.is_string()) return value.get_ref<const std::string&>();
    return tl::unexpected(mismatch("String"));
}

Decoded<double> Decoder::decodeDouble(std::string_view type) const {
    const Node& value = detail::node(node_);
    // Only the three spellings below are taken as numbers. Other text falls through to the type
    // error, as it does when the option is off.
    if (value.is_string() && context_ && context_->nonConformingFloatsAsText) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (text == "+Infinity") return std::numeric_limits<double>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    if (!value.is_number()) return tl::unexpected(mismatch(type));
    const double number = value.get<double>();
    // The infinities and NaN can be had through the spelled forms above; a number that is not
    // finite is an error here.
    if (!std::isfinite(number)) {
        return tl::unexpected(dataCorrupted("Parsed JSON number is out of the range of " + std::string(type) + "."));
    }
    return number;
}

// Brings the three number types to one 64-bit value and then applies the caller's range. With a
// range of -128 to 127, 300 is read but refused as too large; 1.0 gives 1, and 1.5 gives no
// integer at all.
Decoded<std::int64_t> Decoder::decodeSigned(std::int64_t minimum, std::int64_t maximum, std::string_view type) const {
    const Node& value = detail::node(node_);
    if (!value.is_number()) return tl::unexpected(mismatch(type));
    std::optional<std::int64_t> number;
    switch (value.type()) {
    case Node::value_t::number_integer: number = value.get<std::int64_t>(); break;
    case Node::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        // The library stores integers without a minus sign as unsigned, so ordinary positive
        // numbers come this way. One above the signed maximum leaves `number` empty instead of
        // wrapping to a negative value.
        if (unsignedValue <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) number = std::int64_t(unsignedValue);
        break;
    }
    default: {
        const double real = value.get<double>();
        // Strictly inside the range: a text beyond it may have been rounded onto -2^63.
        if (std::isfinite(real) && std::trunc(real) == real && real > -twoTo63 && real < twoTo63)
            number = static_cast<std::int64_t>(real);
        break;
    }
    }
    // An empty `number` and one outside the range end in the same error, which quotes the number
    // from the input.
    if (!number || *number < minimum || *number > maximum) {
        return tl::unexpected(dataCorrupted("Parsed JSON number <" + numberText(value) + "> does not fit in " +
                                            std::string(type) + "."));
    }
    return *number;
}

Decoded<std::uint64_t> Decoder::decodeUnsigned(std::uint64_t maximum, std::string_view type) const {
    const Node& value = detail::node(node_);
    if (!value.is_number()) return tl::unexpected(mismatch(type));
    std::optional<std::uint64_t> number;
    switch (value.type()) {
    case Node::value_t::number_unsigned: number = value.get<std::uint64_t>(); break;
    case Node::value_t::number_integer: {
        const auto signedValue = value.get<std::int64_t>();
        // A negative integer leaves `number` empty; the cast would have turned -1 into 2^64 - 1.
        if (signedValue >= 0) number = std::uint64_t(signedValue);
        break;
    }
    default: {
        // A real number counts if it is whole and within the range, so 3.0 gives 3. The bounds are
        // tested before the cast, whose result would be undefined outside them.
        const double real = value.get<double>();
        if (std::isfinite(real) && std::trunc(real) == real && real >= 0 && real < twoTo64)
            number = static_cast<std::uint64_t>(real);
        break;
    }
    }
    if (!number || *number > maximum) {
        return tl::unexpected(dataCorrupted("Parsed JSON number <" + numberText(value) + "> does not fit in " +
                                            std::string(type) + "."));
    }
    return *number;
}

// ----------------------------------------------------------------------------
// Keyed decoding.

const UserInfo& KeyedDecodingContainer::userInfo() const { return userInfoOf(context_); }

// The views point at the key strings of the tree itself, so they hold only as long as the document
// keeps this object.
std::vector<std::string_view> KeyedDecodingContainer::allKeys() const {
    const auto& object = detail::node(node_).get_ref<const Node::object_t&>();
    std::vector<std::string_view> keys;
    keys.reserve(object.size());
    for (const auto& [key, value] : object) keys.emplace_back(key);
    return keys;
}

// Also returns the name as the tree stores it. Path links are made from that view rather than from
// the caller's key, which may be a temporary.
const JSONNode* KeyedDecodingContainer::find(std::string_view key, std::string_view& stored) const {
    const auto& object = detail::node(node_).get_ref<const Node::object_t&>();
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    stored = it->first;
    return handle(it->second);
}

bool KeyedDecodingContainer::contains(std::string_view key) const {
    std::string_view stored;
    return find(key, stored) != nullptr;
}

// The path is that of this container, and the missing key is given separately; dataCorruptedError
// with a key puts the key at the end of the path instead.
DecodingError KeyedDecodingContainer::keyNotFound(std::string_view key) const {
    return DecodingError::keyNotFound(CodingKey::key(key), codingPath(),
                                      "No value associated with key \"" + std::string(key) + "\".");
}

DecodingError KeyedDecodingContainer::dataCorruptedError(std::string_view key, std::string description) const {
    return DecodingError::dataCorrupted(link_.pathWith(key), std::move(description));
}

DecodingError KeyedDecodingContainer::dataCorruptedError(std::string description) const {
    return DecodingError::dataCorrupted(codingPath(), std::move(description));
}

Decoded<bool> KeyedDecodingContainer::decodeNil(std::string_view key) const {
    std::string_view stored;
    const JSONNode* child = find(key, stored);
    if (!child) return tl::unexpected(keyNotFound(key));
    return detail::node(child).is_null();
}

Decoded<KeyedDecodingContainer> KeyedDecodingContainer::nestedContainer(std::string_view key) const {
    std::string_view stored;
    const JSONNode* child = find(key, stored);
    if (!child) return tl::unexpected(keyNotFound(key));
    // Opened on the member itself, so an error about null or a wrong type has the member in its
    // path.
    auto container = Decoder(child, link_.member(stored), context_).container();
    if (!container) return tl::unexpected(std::move(container.error()));
    return KeyedDecodingContainer(child, link_.member(stored), context_);
}

Decoded<UnkeyedDecodingContainer> KeyedDecodingContainer::nestedUnkeyedContainer(std::string_view key) const {
    std::string_view stored;
    const JSONNode* child = find(key, stored);
    if (!child) return tl::unexpected(keyNotFound(key));
    auto container = Decoder(child, link_.member(stored), context_).unkeyedContainer();
    if (!container) return tl::unexpected(std::move(container.error()));
    return UnkeyedDecodingContainer(child, link_.member(stored), context_);
}

// ----------------------------------------------------------------------------
// Unkeyed decoding.

int UnkeyedDecodingContainer::count() const { return static_cast<int>(detail::node(node_).size()); }

// Null at the end of the array, which callers turn into the atEnd error. The array is read anew on
// each call, so no iterator is kept.
const JSONNode* UnkeyedDecodingContainer::current() const {
    const auto& array = detail::node(node_).get_ref<const Node::array_t&>();
    if (currentIndex_ >= static_cast<int>(array.size())) return nullptr;
    return handle(array[currentIndex_]);
}

DecodingError UnkeyedDecodingContainer::atEnd(std::string type) const {
    // The path ends in the current index, which at the end equals the count: after three elements
    // it names position 3.
    return DecodingError::valueNotFound(std::move(type), link_.pathWith(currentIndex_), "Unkeyed container is at end.");
}

DecodingError UnkeyedDecodingContainer::dataCorruptedError(std::string description) const {
    return DecodingError::dataCorrupted(link_.pathWith(currentIndex_), std::move(description));
}

Decoded<bool> UnkeyedDecodingContainer::decodeNil() {
    const JSONNode* child = current();
    if (!child) return tl::unexpected(atEnd("Optional<Any>"));
    // Leaves the index where it is, so the element can still be decoded as a value.
    if (!detail::node(child).is_null()) return false;
    ++currentIndex_;
    return true;
}

Decoded<KeyedDecodingContainer> UnkeyedDecodingContainer::nestedContainer() {
    const JSONNode* child = current();
    if (!child) return tl::unexpected(atEnd("Dictionary<String, Any>"));
    auto container = Decoder(child, link_.element(currentIndex_), context_).container();
    if (!container) return tl::unexpected(std::move(container.error()));
    // The link gets the element's own index and the container then moves on. Errors have returned
    // by now, so a failed attempt leaves the index unchanged.
    return KeyedDecodingContainer(child, link_.element(currentIndex_++), context_);
}

Decoded<UnkeyedDecodingContainer> UnkeyedDecodingContainer::nestedUnkeyedContainer() {
    const JSONNode* child = current();
    if (!child) return tl::unexpected(atEnd("Array<Any>"));
    auto container = Decoder(child, link_.element(currentIndex_), context_).unkeyedContainer();
    if (!container) return tl::unexpected(std::move(container.error()));
    return UnkeyedDecodingContainer(child, link_.element(currentIndex_++), context_);
}

// ----------------------------------------------------------------------------
// Encoder.

namespace {

using detail::OutputSlot;

OutputSlot& prepare(JSONNode* pointer, OutputSlot::Kind kind, const char* what) {
    OutputSlot& slot = detail::slotOf(pointer);
    // An untouched place, or one holding just null, takes the wanted kind. If it already has that
    // kind it is returned as it stands, so a second request for a keyed container adds to the same
    // members.
    if (slot.kind == OutputSlot::Kind::unset || (slot.kind == OutputSlot::Kind::scalar && slot.null)) {
        detail::reset(slot, kind);
    } else if (slot.kind != kind) {
        Runtime::fatalError(std::string("Attempt to ") + what + " where a value of another kind was already encoded.");
    }
    return slot;
}

// The slot of a single value about to be written, and where its text starts.
OutputSlot& prepareSingle(JSONNode* pointer) {
    OutputSlot& slot = detail::slotOf(pointer);
    // Stricter than prepare: a second single value is refused even though it would be of the same
    // kind, unless the first was null.
    if (slot.kind != OutputSlot::Kind::unset && !(slot.kind == OutputSlot::Kind::scalar && slot.null))
        Runtime::fatalError("Attempt to encode value through single value container when previously value already encoded.");
    detail::reset(slot, OutputSlot::Kind::scalar);
    return slot;
}

void writeSingle(JSONNode* pointer, std::string_view text) {
    // The slot is prepared before the text is appended, so a refused write does not reach the
    // buffer.
    OutputSlot& slot = prepareSingle(pointer);
    std::string& out = slot.document->text();
    const std::size_t begin = out.size();
    out.append(text);
    detail::setScalar(slot, begin);
}

} // namespace

const UserInfo& Encoder::userInfo() const { return userInfoOf(context_); }

KeyedEncodingContainer Encoder::container() const {
    // The container is given the same node, which from here on holds an object; memberSlot does
    // not check that again.
    prepare(node_, OutputSlot::Kind::object, "request a keyed encoding container");
    return KeyedEncodingContainer(node_, link_, context_);
}

UnkeyedEncodingContainer Encoder::unkeyedContainer() const {
    prepare(node_, OutputSlot::Kind::array, "request an unkeyed encoding container");
    return UnkeyedEncodingContainer(node_, link_, context_);
}

SingleValueEncodingContainer Encoder::singleValueContainer() const { return SingleValueEncodingContainer(*this); }

EncodingError Encoder::invalidValue(std::string type, std::string description) const {
    return EncodingError::invalidValue(std::move(type), codingPath(), std::move(description));
}

EncodeResult Encoder::encodeNil() const {
    writeSingle(node_, "null");
    // Must follow writeSingle, whose reset clears the flag.
    detail::slotOf(node_).null = true;
    return {};
}

EncodeResult Encoder::encodeBool(bool value) const {
    writeSingle(node_, value ? "true" : "false");
    return {};
}

EncodeResult Encoder::encodeString(std::string_view value) const {
    // Checked before the slot is touched, so a failure leaves both the place and the buffer as
    // they were.
    if (!detail::isValidUTF8(value)) return tl::unexpected(invalidValue("String", "Unable to encode a string that is not valid UTF-8."));
    OutputSlot& slot = prepareSingle(node_);
    std::string& out = slot.document->text();
    const std::size_t begin = out.size();
    detail::appendEscaped(out, value);
    detail::setScalar(slot, begin);
    return {};
}

EncodeResult Encoder::encodeSigned(std::int64_t value) const {
    // The longest value, -9223372036854775808, takes 20 characters. std::to_chars adds no
    // terminator, hence the explicit length below.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    writeSingle(node_, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    return {};
}

EncodeResult Encoder::encodeUnsigned(std::uint64_t value) const {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    writeSingle(node_, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    return {};
}

EncodeResult Encoder::encodeDouble(double value, std::string_view type) const {
    // Uses the same spellings that decodeDouble accepts, so with the option on, these values can
    // be read back.
    if (!std::isfinite(value) && context_ && context_->nonConformingFloatsAsText)
        return encodeString(std::isnan(value) ? "NaN" : (value > 0 ? "+Infinity" : "-Infinity"));
    if (!std::isfinite(value)) {
        // The message spells the value as a constant of the type: negative infinity as a Float
        // becomes "-Float.infinity".
        const std::string name = type == "Float" ? "Float" : "Double";
        const std::string spelled = std::isnan(value) ? name + ".nan" : (value > 0 ? "" : "-") + name + ".infinity";
        return tl::unexpected(invalidValue(std::string(type), "Unable to encode " + spelled + " directly in JSON."));
    }
    // The JSON library's shortest form, as its writer spells numbers.
    char buffer[64];
    // Takes finite numbers only, which the checks above ensure. A whole number keeps its fraction,
    // so 1.0 is written as "1.0" and not as "1".
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    writeSingle(node_, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
    return {};
}

// ----------------------------------------------------------------------------
// Keyed and unkeyed encoding.

JSONNode* KeyedEncodingContainer::slot(std::string_view key, std::string_view& stored) const {
    // Tested before a member is made, so a refused one leaves the object unchanged. The child
    // would sit one level below this container, hence the + 1.
    if (link_.depth + 1 > maximumJSONNestingDepth) return nullptr;
    // If the name is already there, its old value is dropped at this point, so the last value
    // written under a name is the one that stays.
    OutputSlot* child = detail::memberSlot(detail::slotOf(node_), key);
    stored = child->key;
    return detail::handleOf(child);
}

EncodingError KeyedEncodingContainer::tooDeep(std::string_view key) const {
    return EncodingError::invalidValue("Any", link_.pathWith(key),
                                       "Nesting is deeper than " + std::to_string(maximumJSONNestingDepth) + " levels.");
}

EncodeResult KeyedEncodingContainer::encodeNil(std::string_view key) const {
    std::string_view stored;
    JSONNode* child = slot(key, stored);
    if (!child) return tl::unexpected(tooDeep(key));
    writeSingle(child, "null");
    detail::slotOf(child).null = true;
    return {};
}

KeyedEncodingContainer KeyedEncodingContainer::nestedContainer(std::string_view key) const {
    std::string_view stored;
    JSONNode* child = slot(key, stored);
    // The return type has no room for an error, unlike that of encode, so nesting that is too deep
    // is fatal here.
    if (!child) Runtime::fatalError("Nesting is deeper than the JSON coding allows.");
    // memberSlot has just returned an empty slot, so the kind can be set without the checks that
    // prepare makes.
    detail::reset(detail::slotOf(child), OutputSlot::Kind::object);
    return KeyedEncodingContainer(child, link_.member(stored), context_);
}

UnkeyedEncodingContainer KeyedEncodingContainer::nestedUnkeyedContainer(std::string_view key) const {
    std::string_view stored;
    JSONNode* child = slot(key, stored);
    if (!child) Runtime::fatalError("Nesting is deeper than the JSON coding allows.");
    detail::reset(detail::slotOf(child), OutputSlot::Kind::array);
    return UnkeyedEncodingContainer(child, link_.member(stored), context_);
}

int UnkeyedEncodingContainer::count() const { return static_cast<int>(detail::slotOf(node_).count); }

// Elements are linked slots taken from chunks, so there is no array that could be grown ahead of
// time.
void UnkeyedEncodingContainer::reserve(std::size_t) const {}

JSONNode* UnkeyedEncodingContainer::append(int& position) const {
    if (link_.depth + 1 > maximumJSONNestingDepth) return nullptr;
    OutputSlot& array = detail::slotOf(node_);
    // Read before elementSlot raises the count, so the first element gets position 0.
    position = static_cast<int>(array.count);
    return detail::handleOf(detail::elementSlot(array));
}

EncodingError UnkeyedEncodingContainer::tooDeep() const {
    // A refused element was never added, so the count is the position it would have had.
    return EncodingError::invalidValue("Any", link_.pathWith(count()),
                                       "Nesting is deeper than " + std::to_string(maximumJSONNestingDepth) + " levels.");
}

EncodeResult UnkeyedEncodingContainer::encodeNil() const {
    int position = 0;
    JSONNode* child = append(position);
    if (!child) return tl::unexpected(tooDeep());
    writeSingle(child, "null");
    detail::slotOf(child).null = true;
    return {};
}

// ----------------------------------------------------------------------------
// Platform types.

Decoded<float> Coding<float>::decode(const Decoder& decoder) {
    auto value = decoder.decodeDouble("Float");
    if (!value) return tl::unexpected(std::move(value.error()));
    // Finite doubles beyond the float range, such as 1e39, are refused, since the cast below would
    // be undefined for them. Infinity, which decodeDouble can return for its spelled form, passes
    // and converts as it is.
    if (std::isfinite(*value) && std::fabs(*value) > FLT_MAX) {
        return tl::unexpected(decoder.dataCorrupted("Parsed JSON number <" + doubleText(*value) + "> does not fit in Float."));
    }
    return static_cast<float>(*value);
}

Decoded<Date> Coding<Date>::decode(const Decoder& decoder) {
    // Dates are plain numbers, counted in seconds from the reference date; "Date" is passed so
    // that errors name the type the caller asked for.
    auto seconds = decoder.decodeDouble("Date");
    if (!seconds) return tl::unexpected(std::move(seconds.error()));
    return Date::timeIntervalSinceReferenceDate(*seconds);
}

Decoded<Data> Coding<Data>::decode(const Decoder& decoder) {
    // Reads the node directly, so the Base64 text, which can be long, is decoded without first
    // being copied into a string.
    const Node& value = detail::node(decoder.node());
    if (!value.is_string()) {
        auto text = decoder.decodeString();  // the type error, named after the text it expects
        return tl::unexpected(std::move(text.error()));
    }
    auto data = Data::base64Encoded(value.get_ref<const std::string&>());
    if (!data) return tl::unexpected(decoder.dataCorrupted("Encountered Data is not valid Base64."));
    return std::move(*data);
}

Decoded<URL> Coding<URL>::decode(const Decoder& decoder) {
    // A value that is not a string keeps the error from decodeString, which speaks of String; text
    // that is no URL is reported as corrupted data at the same path. UUID below follows the same
    // pattern.
    auto text = decoder.decodeString();
    if (!text) return tl::unexpected(std::move(text.error()));
    auto url = URL::string(*text);
    if (!url) return tl::unexpected(decoder.dataCorrupted("Invalid URL string."));
    return std::move(*url);
}

Decoded<UUID> Coding<UUID>::decode(const Decoder& decoder) {
    auto text = decoder.decodeString();
    if (!text) return tl::unexpected(std::move(text.error()));
    auto uuid = UUID::uuidString(*text);
    if (!uuid) return tl::unexpected(decoder.dataCorrupted("Attempted to decode UUID from invalid UUID string."));
    return *uuid;
}

} // namespace Foundation
