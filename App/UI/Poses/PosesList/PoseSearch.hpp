#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the pose library matches search text against pose names: the text is cut
// into words at spaces only, and a word is found in a name ignoring letter
// case but not accents or character widths.
namespace PoseSearch {

// The words of `text`: cut at every U+0020, empty pieces dropped. Tabs and
// line breaks stay inside words. No text gives no words.
std::vector<std::string> searchWords(const std::optional<std::string>& text);

// Bytes of a UTF-8 text.
struct ByteRange {
    std::size_t location = 0;
    std::size_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A search word prepared once (case-folded, composed) for many names.
class Word {
public:
    explicit Word(std::string_view word);
    const std::u32string& folded() const { return folded_; }
    // The folded word as bytes when it is plain ASCII, else empty.
    const std::string& ascii() const { return ascii_; }

private:
    std::u32string folded_;
    std::string ascii_;
};

// The first occurrence of `word` in `name` ignoring case, as bytes of `name`.
// A letter and its combining accents are one letter: a match never ends
// inside one, and a decomposed accent finds the composed one.
std::optional<ByteRange> firstRange(std::string_view name, const Word& word);
std::optional<ByteRange> firstRange(std::string_view name, std::string_view word);

// Whether every word occurs in `name` (each on its own). No words: true.
bool containsAll(std::string_view name, const std::vector<Word>& words);

} // namespace PoseSearch
