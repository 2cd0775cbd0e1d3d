/*
 * Finds calls of Localized in C++ source and compares their literal keys and English texts with a
 * catalogue table. localizedCallsUnder walks a folder and passes source text to localizedCalls,
 * and catalogueProblems turns the collected calls into messages. Both scanning loops use Reader, a
 * cursor that steps over comments and literals so that their contents are not taken for code. This
 * is pattern matching rather than parsing: it knows two literal arguments, one argument given
 * twice, and pairs of literals in braces.
 */
#include "LocalizedCalls.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Keeps a reference to the text, not a copy, so the string must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    int lineAt(std::size_t pos) const {
        int line = 1;
        for (std::size_t i = 0; i < pos && i < text_.size(); ++i) line += text_[i] == '\n';
        return line;
    }

    // Skips blanks and comments.
    void skipSpace() {
        while (!atEnd()) {
            if (std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            else if (starts("//")) while (!atEnd() && text_[pos_] != '\n') ++pos_;
            else if (starts("/*")) {
                // The search starts behind the opening mark so that its star cannot count as part
                // of the closing one. An unclosed comment runs to the end of the text.
                auto end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string::npos ? text_.size() : end + 2;
            } else break;
        }
    }

    // compare throws when pos_ is greater than the size; exactly at the end it sees an empty rest
    // and the result is false.
    bool starts(const char* what) const { return text_.compare(pos_, std::char_traits<char>::length(what), what) == 0; }

    // One or more adjacent string literals, decoded; none when the next token is
    // something else.
    std::optional<std::string> literals() {
        // Stays unset until a literal has been read, which lets callers tell an empty literal from
        // no literal at all.
        std::optional<std::string> joined;
        while (true) {
            skipSpace();
            // The letters u8 may also begin an identifier, so the position is taken back when no
            // literal follows them.
            std::size_t save = pos_;
            if (starts("u8")) pos_ += 2;
            if (starts("R\"")) {
                pos_ += 2;
                auto open = text_.find('(', pos_);
                if (open == std::string::npos) return std::nullopt;
                // A raw literal ends only at its own delimiter: R"x(a)b)x" yields a)b, and nothing
                // in it is decoded.
                std::string closing = ")" + text_.substr(pos_, open - pos_) + "\"";
                auto close = text_.find(closing, open + 1);
                if (close == std::string::npos) return std::nullopt;
                joined = joined.value_or("") + text_.substr(open + 1, close - open - 1);
                pos_ = close + closing.size();
                continue;
            }
            if (atEnd() || text_[pos_] != '"') {
                pos_ = save;
                return joined;
            }
            ++pos_;
            std::string part;
            while (!atEnd() && text_[pos_] != '"') {
                char c = text_[pos_++];
                if (c != '\\' || atEnd()) {
                    part += c;
                    continue;
                }
                char e = text_[pos_++];
                // Other escaped characters stand for themselves, which is right for a quote or a
                // backslash.
                switch (e) {
                case 'n': part += '\n'; break;
                case 't': part += '\t'; break;
                case '0': part += '\0'; break;
                default: part += e; break;
                }
            }
            ++pos_;
            joined = joined.value_or("") + part;
        }
    }

    // Moves past the next comment or literal, or one character.
    void step() {
        // Every branch moves at least one character on, so the scanning loops cannot stand still.
        // Callers check atEnd first.
        if (starts("//") || starts("/*")) {
            skipSpace();
        } else if (starts("R\"") || text_[pos_] == '"') {
            literals();
        } else if (text_[pos_] == '\'') {
            ++pos_;
            while (!atEnd() && text_[pos_] != '\'') pos_ += text_[pos_] == '\\' ? 2 : 1;
            ++pos_;
        } else {
            ++pos_;
        }
    }

    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    const std::string& text() const { return text_; }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Keeps ordinary pairs of strings out of the key table: home.resume_class passes, while Remind Me
// fails on its blank.
bool looksLikeKey(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!identifierChar(c) && c != '.') return false;
    return true;
}

std::string trimmed(std::string text) {
    auto begin = text.find_first_not_of(" \t\n");
    auto end = text.find_last_not_of(" \t\n");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// The pairs of literals in braces written like a key and its text.
std::vector<LocalizedCall> keyTable(const std::string& source, const std::string& file) {
    std::vector<LocalizedCall> pairs;
    Reader reader(source);
    while (!reader.atEnd()) {
        if (reader.peek() != '{') {
            reader.step();
            continue;
        }
        const std::size_t at = reader.position();
        // Moving behind the brace first means a failed try still makes progress and inner braces
        // get their turn. In {{"a.b", "Text"}} the outer brace fails and the inner one matches.
        reader.seek(at + 1);
        auto key = reader.literals();
        reader.skipSpace();
        if (!key || reader.peek() != ',') continue;
        reader.seek(reader.position() + 1);
        auto english = reader.literals();
        reader.skipSpace();
        // The closing brace must come right after the second literal, so three values in braces
        // are no pair.
        if (english && reader.peek() == '}' && looksLikeKey(*key))
            pairs.push_back({file, reader.lineAt(at), key, english, false});
    }
    return pairs;
}

} // namespace

std::vector<LocalizedCall> localizedCalls(const std::string& source, const std::string& file) {
    static const std::string name = "Localized";
    std::vector<LocalizedCall> calls;
    Reader reader(source);
    while (!reader.atEnd()) {
        const std::size_t at = reader.position();
        // The name counts only as a whole identifier, so LocalizedText is passed over.
        const bool isName = source.compare(at, name.size(), name) == 0 &&
                            (at == 0 || !identifierChar(source[at - 1])) &&
                            (at + name.size() >= source.size() || !identifierChar(source[at + name.size()]));
        if (!isName) {
            reader.step();
            continue;
        }
        reader.seek(at + name.size());
        reader.skipSpace();
        if (reader.peek() != '(') continue;
        reader.seek(reader.position() + 1);
        LocalizedCall call{file, reader.lineAt(at), std::nullopt, std::nullopt};
        auto key = reader.literals();
        reader.skipSpace();
        if (key && reader.peek() == ',') {
            reader.seek(reader.position() + 1);
            auto english = reader.literals();
            reader.skipSpace();
            // Key and text are set together or not at all: a literal key with a computed text
            // leaves both unset.
            if (english && reader.peek() == ')') {
                call.key = key;
                call.english = english;
            }
        }
        // Works on the raw source up to the first closing parenthesis and leaves the reader where
        // it is, so a call nested in the arguments is still found by the loop.
        if (!call.key) {
            auto open = source.find('(', at);
            auto close = source.find(')', open);
            auto inside = close == std::string::npos ? std::string() : source.substr(open + 1, close - open - 1);
            // A declaration names its parameters, not a key: not a call.
            if (inside.find("std::string_view") != std::string::npos) continue;
            auto comma = inside.find(',');
            // Only two arguments without inner parentheses are compared: Localized(name, name) is
            // marked as its own text, Localized(name, other) is not.
            if (comma != std::string::npos && inside.find(',', comma + 1) == std::string::npos &&
                inside.find('(') == std::string::npos)
                call.keyIsItsOwnText = trimmed(inside.substr(0, comma)) == trimmed(inside.substr(comma + 1));
        }
        calls.push_back(std::move(call));
    }
    const bool readsATable = std::any_of(calls.begin(), calls.end(), [](const LocalizedCall& call) {
        return !call.key && !call.keyIsItsOwnText;
    });
    // Pairs in braces are searched only when some call takes its key from elsewhere. If there are
    // none, the unresolved calls stay in the result and catalogueProblems reports them.
    if (readsATable) {
        auto pairs = keyTable(source, file);
        if (!pairs.empty()) {
            // The table stands for the calls that read it.
            std::erase_if(calls, [](const LocalizedCall& call) { return !call.key && !call.keyIsItsOwnText; });
            calls.insert(calls.end(), pairs.begin(), pairs.end());
        }
    }
    return calls;
}

std::vector<LocalizedCall> localizedCallsUnder(const std::filesystem::path& folder) {
    std::vector<LocalizedCall> calls;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
        // The whole path is searched, including the part given by folder, so a folder inside a
        // Tests directory can lose all its files here.
        if (path.string().find("/Tests/") != std::string::npos) continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const auto name = std::filesystem::relative(path, folder.parent_path()).string();
        auto found = localizedCalls(text.str(), name);
        calls.insert(calls.end(), found.begin(), found.end());
    }
    return calls;
}

// Gives at most one message per call, in the order of calls; an empty result means no mismatch was
// found.
std::vector<std::string> catalogueProblems(const std::vector<LocalizedCall>& calls,
                                           const std::map<std::string, std::string>& table) {
    std::vector<std::string> problems;
    for (const auto& call : calls) {
        const std::string where = call.file + ":" + std::to_string(call.line) + ": ";
        // Has to come before the next check, which would report these calls because they carry no
        // literal key.
        if (call.keyIsItsOwnText) continue;
        if (!call.key || !call.english) {
            problems.push_back(where + "Localized is called without a literal key and English text");
            continue;
        }
        // Both optionals hold values from here on. The texts must match exactly, down to blanks
        // and line breaks.
        auto entry = table.find(*call.key);
        if (entry == table.end()) problems.push_back(where + "the catalogue has no key \"" + *call.key + "\"");
        else if (entry->second != *call.english)
            problems.push_back(where + "\"" + *call.key + "\" is \"" + entry->second + "\" in the catalogue, not \"" +
                               *call.english + "\"");
    }
    return problems;
}
