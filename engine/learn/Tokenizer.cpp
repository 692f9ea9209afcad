/*
 * Turns a parsed mail message and its content text into field-tagged, lower-cased tokens, and
 * optionally into a sorted list of their 64-bit hashes with each hash once. Tokenize drives one
 * Splitter in a fixed order: Subject, From and To words, Received host names, the top-level type
 * and charset, the content types of nested parts, then link hosts and body words of the content
 * text. Every pass goes through Splitter::emit and shares its one counter, so once kMaxTokens
 * tokens are accepted every later pass stops and the sources visited last lose tokens first.
 * TokenHashes collects the tokens through HashSink, hashing each as it arrives.
 */
#include "learn/Tokenizer.h"

#include "mail/MailMessage.h"

#include <algorithm>

namespace brimwell {
namespace {

bool isAlnum(unsigned char c)
{
    // ASCII only: bytes above 127 are not alphanumeric here, so a dot followed by such a byte ends
    // a body word.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes above 127 belong to words whatever the character set: lower-casing
// only ASCII keeps UTF-8 and Windows-1252 text alike intact.
bool isWordByte(unsigned char c) { return isAlnum(c) || c >= 0x80 || c == '$' || c == '\'' || c == '-'; }
// A host run such as "mx1.example.org" stays whole; a ":" before a port or a "/" ends it.
bool isHostByte(unsigned char c) { return isAlnum(c) || c == '.' || c == '-'; }
bool isHeaderByte(unsigned char c) { return isWordByte(c) || c == '.' || c == '@' || c == '_'; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    // Fails when fewer than prefix.size() bytes remain at `at`. Only the text is folded to lower
    // case, so the prefix must already be lower-case.
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        if (c != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

// Every pass funnels into emit, which applies the length, all-digits and count limits; emitted_ is
// shared by all passes over one message.
class Splitter {
public:
    explicit Splitter(TokenSink& sink) : sink_(sink) {}

    // Once true, every loop of the class stops and emit drops everything.
    bool full() const { return emitted_ >= kMaxTokens; }

    // A word of 3 to 40 bytes that holds something besides digits and dots,
    // lower-cased (ASCII only).
    void emit(std::string_view field, std::string_view word)
    {
        // Trimming comes before the length check, so "'hello.'" becomes "hello" while "--ab--"
        // shrinks to "ab" and is dropped as too short.
        while (!word.empty() && (word.front() == '\'' || word.front() == '-' || word.front() == '.'))
            word.remove_prefix(1);
        while (!word.empty() && (word.back() == '\'' || word.back() == '-' || word.back() == '.'))
            word.remove_suffix(1);
        // The count is checked only after trimming, and emitted_ grows only for accepted tokens.
        if (word.size() < kMinWordBytes || word.size() > kMaxWordBytes || full())
            return;
        // Rejects "12345" and "1.2.3" but keeps "v1.2", which holds a letter.
        if (std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            return;
        // The stack buffer is large enough because longer words returned above. The sink gets a
        // view into it that is valid only during the Token call, so a sink that keeps tokens must
        // copy them.
        char lower[kMaxWordBytes];
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = word[i];
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        ++emitted_;
        sink_.Token(field, std::string_view(lower, word.size()));
    }

    // Header values: addresses stay whole, and their domain is a token too.
    void header(std::string_view field, std::string_view text)
    {
        forEachRun(text, isHeaderByte, [&](std::string_view run) {
            emit(field, run);
            if (const auto at = run.find('@'); at != std::string_view::npos)
                emit(field, run.substr(at + 1));
        });
    }

    // Host names (a dot and a letter) of a Received field.
    void received(std::string_view text)
    {
        forEachRun(text, isHostByte, [&](std::string_view run) {
            if (run.find('.') != std::string_view::npos)
                emit("received", run);
        });
    }

    // The host of every web address: "http://", "https://" or a bare "www.".
    void links(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size() && !full(); ++i) {
            std::size_t start;
            if (startsWithNoCase(text, i, "http://"))
                start = i + 7;
            else if (startsWithNoCase(text, i, "https://"))
                start = i + 8;
            else if (startsWithNoCase(text, i, "www.") && (i == 0 || !isHostByte(static_cast<unsigned char>(text[i - 1]))))
                start = i;
            else
                continue;
            std::size_t end = start;
            while (end < text.size() && isHostByte(static_cast<unsigned char>(text[end])))
                ++end;
            emit("url", text.substr(start, end - start));
            i = end > i ? end - 1 : i;
        }
    }

    // Words of the text with HTML tags and character entities left out.
    void body(std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size() && !full()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // A tag must start with a letter, '/' or '!', so "a < b" and "<3" stay text. An
            // unclosed or over-long tag falls through, and its '<', not being a word byte, is
            // skipped alone.
            if (c == '<' && i + 1 < text.size() && isTagStart(static_cast<unsigned char>(text[i + 1]))) {
                const std::size_t close = text.find('>', i + 1);
                if (close != std::string_view::npos && close - i <= kMaxTagBytes) {
                    i = close + 1;
                    continue;
                }
            }
            // An entity is '&', at most ten letters, digits or '#', then ';', as in "&nbsp;" or
            // "&#8212;", and is skipped whole; otherwise the '&' is skipped as a non-word byte.
            if (c == '&') {
                std::size_t j = i + 1;
                while (j < text.size() && j - i <= 10 && (isAlnum(static_cast<unsigned char>(text[j])) || text[j] == '#'))
                    ++j;
                if (j < text.size() && text[j] == ';') {
                    i = j + 1;
                    continue;
                }
            }
            if (!isWordByte(c)) {
                ++i;
                continue;
            }
            // Only an ASCII letter or digit after the dot continues the word, so the dot ending
            // "end." is left out.
            std::size_t end = i;
            // A dot inside a word ("example.com", "v1.2") keeps it whole.
            while (end < text.size()
                   && (isWordByte(static_cast<unsigned char>(text[end]))
                       || (text[end] == '.' && end + 1 < text.size() && isAlnum(static_cast<unsigned char>(text[end + 1])))))
                ++end;
            // Body words carry an empty field name, which keeps their hashes apart from the same
            // word in a header.
            emit("", text.substr(i, end - i));
            i = end;
        }
    }

private:
    // A tag longer than this is not a tag but a "<" in running text.
    static constexpr std::size_t kMaxTagBytes = 4096;

    static bool isTagStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!'; }

    // Calls fn on each maximal run of bytes that satisfy inRun and skips the others; it stops
    // between runs once the token limit is reached.
    template <typename Pred, typename Fn>
    void forEachRun(std::string_view text, Pred inRun, Fn fn)
    {
        std::size_t i = 0;
        while (i < text.size() && !full()) {
            if (!inRun(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && inRun(static_cast<unsigned char>(text[end])))
                ++end;
            fn(text.substr(i, end - i));
            i = end;
        }
    }

    TokenSink& sink_;
    std::size_t emitted_ = 0;
};

// The top-level bodies come at depth 0 and recursion stops after depth 4, so parts up to five
// levels deep give their type. Repeated types are emitted each time.
void contentTypes(const TclMessageBodies& bodies, Splitter& s, int depth)
{
    for (const auto& body : bodies) {
        s.emit("type", body->ContentType);
        if (auto* multipart = dynamic_cast<const TclMultipartBody*>(body.get()); multipart && depth < 4)
            contentTypes(multipart->Bodies, s, depth + 1);
    }
}

// The Received fields of the raw header, each with its folded lines.
void receivedFields(const Lines& header, Splitter& s)
{
    // Tells whether folded continuation lines (those starting with a blank or tab) belong to a
    // Received field; the first empty line ends the header.
    bool inReceived = false;
    for (const auto& line : header) {
        if (line.empty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            if (inReceived)
                s.received(line);
            continue;
        }
        // Every new field line resets the flag. The 9 below is the length of "received:".
        inReceived = startsWithNoCase(line, 0, "received:");
        if (inReceived)
            s.received(std::string_view(line).substr(9));
    }
}

// Hashes each token at once, which matters because the word view points into Splitter's temporary
// buffer.
class HashSink : public TokenSink {
public:
    void Token(std::string_view field, std::string_view word) override { hashes.push_back(TokenHash(field, word)); }
    std::vector<std::uint64_t> hashes;
};

}  // namespace

// The zero byte between field and word makes field "to" with word "xyz" and field "tox" with word
// "yz" hash different byte sequences.
std::uint64_t TokenHash(std::string_view field, std::string_view word)
{
    // FNV-1a, 64 bits, over field, a zero byte and word.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ULL;
    };
    for (char c : field)
        mix(static_cast<unsigned char>(c));
    mix(0);
    for (char c : word)
        mix(static_cast<unsigned char>(c));
    return h;
}

// The order of the calls below decides which tokens survive when the kMaxTokens limit is reached.
void Tokenize(const TclMailMessage& message, std::string_view contentText, TokenSink& sink)
{
    Splitter s(sink);
    s.header("subject", message.Subject);
    s.header("from", message.From);
    for (const auto& to : message.ToList)
        s.header("to", to);
    receivedFields(message.RawHeaderLines, s);
    s.emit("type", message.ContentType);
    s.emit("charset", message.CharSet);
    contentTypes(message.Bodies, s, 0);
    // The content text begins with the subject, already counted above.
    std::string_view text = contentText;
    // The subject is removed only when the text starts with exactly its bytes. An empty subject
    // compares equal and removes nothing.
    if (text.substr(0, message.Subject.size()) == message.Subject)
        text.remove_prefix(message.Subject.size());
    s.links(text);
    s.body(text);
}

std::vector<std::uint64_t> TokenHashes(const TclMailMessage& message, std::string_view contentText)
{
    HashSink sink;
    sink.hashes.reserve(512);
    Tokenize(message, contentText, sink);
    // After sorting, unique collapses repeated tokens, and also distinct tokens whose hashes
    // collide, to one entry each.
    std::sort(sink.hashes.begin(), sink.hashes.end());
    sink.hashes.erase(std::unique(sink.hashes.begin(), sink.hashes.end()), sink.hashes.end());
    return std::move(sink.hashes);
}

}  // namespace brimwell
