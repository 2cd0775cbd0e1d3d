/*
 * Finds search words in pose names, ignoring case but not accents. A word is composed and
 * case-folded once into a Word. A name is folded letter by letter into a FoldedName whose units
 * remember their letter, so a hit in the folded text can be turned back into bytes of the name, or
 * refused if it cuts a letter. When name and word are both ASCII, a direct byte comparison
 * replaces the folded search.
 */
#include "App/UI/Poses/PosesList/PoseSearch.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace PoseSearch {

namespace {

// Full case folding of one code point (ß folds to "ss"), with a quick path for ASCII.
void foldCodePoint(UChar32 c, std::u32string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        return;
    }
    UChar source[2];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, c);
    // Full case folding yields at most three code points, so at most six UTF-16 units, and the
    // buffer cannot run out.
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        out.push_back(static_cast<char32_t>(c));
        return;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 f;
        U16_NEXT(folded, i, length, f);
        out.push_back(static_cast<char32_t>(f));
    }
}

bool isCombiningMark(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// ICU owns this shared instance, so callers must not delete it. On null, the text is folded
// without being composed.
const icu::Normalizer2* composer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? nfc : nullptr;
}

// Composes `text` (a decomposed é reads as the composed one), then folds it.
void foldComposed(icu::UnicodeString text, std::u32string& out) {
    if (const auto* nfc = composer()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString composedText = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = composedText;
    }
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        foldCodePoint(c, out);
        // Steps two units for a code point above U+FFFF, so that a surrogate pair is read once.
        i += U16_LENGTH(c);
    }
}

// Folds a letter with its combining accents.
void foldCluster(const std::vector<UChar32>& cluster, std::u32string& out) {
    if (cluster.size() == 1) {
        foldCodePoint(cluster.front(), out);
        return;
    }
    icu::UnicodeString text;
    for (UChar32 c : cluster) text.append(c);
    foldComposed(text, out);
}

// A name folded letter by letter (a letter: a code point and the combining
// accents after it), each folded unit knowing the letter it came from.
struct FoldedName {
    std::vector<std::size_t> starts;  // byte offset of each letter, then the end
    std::u32string folded;
    std::vector<std::uint32_t> owner;

    // A letter's start is recorded when its cluster opens, and the cluster is folded when the next
    // letter begins. During a flush the last start is therefore the letter being folded, which is
    // why flush() must run before the push to starts below.
    explicit FoldedName(std::string_view name) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
        const auto length = static_cast<int32_t>(name.size());
        starts.reserve(name.size() + 1);
        folded.reserve(name.size());
        owner.reserve(name.size());
        std::vector<UChar32> cluster;
        auto flush = [&] {
            if (cluster.empty()) return;
            const auto index = static_cast<std::uint32_t>(starts.size() - 1);
            const auto before = folded.size();
            foldCluster(cluster, folded);
            // One owner entry per folded unit: in Straße the ß yields two units, both owned by
            // letter 4.
            owner.insert(owner.end(), folded.size() - before, index);
            cluster.clear();
        };
        for (int32_t i = 0; i < length;) {
            const int32_t at = i;
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            // U8_NEXT gives a negative value for ill-formed bytes. They count as U+FFFD, and the
            // letters after them keep their true offsets.
            if (c < 0) c = 0xFFFD;
            if (cluster.empty() || !isCombiningMark(c)) {
                flush();
                starts.push_back(static_cast<std::size_t>(at));
            }
            cluster.push_back(c);
        }
        flush();
        // Closes the list with the end of the name, so that starts[last + 1] in find() exists for
        // the final letter too.
        starts.push_back(name.size());
    }
};

} // namespace

std::vector<std::string> searchWords(const std::optional<std::string>& text) {
    std::vector<std::string> words;
    if (!text) return words;
    std::size_t start = 0;
    while (start <= text->size()) {
        std::size_t end = text->find(' ', start);
        if (end == std::string::npos) end = text->size();
        if (end > start) words.push_back(text->substr(start, end - start));
        // When no further space was found, end is the text's size, so start moves one past it and
        // the loop ends.
        start = end + 1;
    }
    return words;
}

Word::Word(std::string_view word) {
    foldComposed(icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<int32_t>(word.size()))), folded_);
    // Tested on the folded text, so the word ß becomes the ASCII word ss. An empty word leaves
    // ascii_ empty as well and so takes the folded path.
    if (std::all_of(folded_.begin(), folded_.end(), [](char32_t c) { return c < 0x80; }))
        ascii_.assign(folded_.begin(), folded_.end());
}

namespace {

// Searching Straße for ss matches units 4 and 5, both owned by letter 4, whose bytes run from 4 up
// to 6, so the result is {4, 2}. Searching the name ß for a single s finds nothing, as the match
// would end inside the folded letter.
std::optional<ByteRange> find(const FoldedName& haystack, const Word& word) {
    const std::u32string& needle = word.folded();
    if (needle.empty()) return ByteRange{0, 0};
    const std::size_t n = haystack.folded.size(), m = needle.size();
    if (m > n) return std::nullopt;
    for (std::size_t i = 0; i + m <= n; ++i) {
        if (i > 0 && haystack.owner[i] == haystack.owner[i - 1]) continue;  // inside a folded letter
        if (haystack.folded.compare(i, m, needle) != 0) continue;
        const std::size_t j = i + m;
        if (j < n && haystack.owner[j] == haystack.owner[j - 1]) continue;  // ends inside a folded letter
        const std::uint32_t last = haystack.owner[j - 1];
        const std::size_t from = haystack.starts[haystack.owner[i]];
        return ByteRange{from, haystack.starts[last + 1] - from};
    }
    return std::nullopt;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Both plain ASCII: folding is lower-casing, letter for letter.
std::optional<ByteRange> findASCII(std::string_view name, const std::string& word) {
    // The word comes in already folded and not empty, so only the name is lower-cased here. In
    // ASCII, letters and bytes coincide, which makes i the byte offset.
    if (word.size() > name.size()) return std::nullopt;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
        std::size_t j = 0;
        while (j < word.size() && lower(name[i + j]) == word[j]) ++j;
        if (j == word.size()) return ByteRange{i, word.size()};
    }
    return std::nullopt;
}

} // namespace

std::optional<ByteRange> firstRange(std::string_view name, const Word& word) {
    if (!word.ascii().empty() && isASCII(name)) return findASCII(name, word.ascii());
    return find(FoldedName(name), word);
}

std::optional<ByteRange> firstRange(std::string_view name, std::string_view word) {
    return firstRange(name, Word(word));
}

bool containsAll(std::string_view name, const std::vector<Word>& words) {
    if (words.empty()) return true;
    const bool plain = isASCII(name) &&
                       std::all_of(words.begin(), words.end(), [](const Word& w) { return !w.ascii().empty(); });
    if (plain) {
        for (const auto& word : words)
            if (!findASCII(name, word.ascii())) return false;
        return true;
    }
    // The name is folded once for all words. An empty word also leads here, and find() matches it
    // at once, so it excludes no name.
    const FoldedName haystack(name);
    for (const auto& word : words)
        if (!find(haystack, word)) return false;
    return true;
}

} // namespace PoseSearch
