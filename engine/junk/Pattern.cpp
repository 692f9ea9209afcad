/*
 * Compiles patterns with PCRE2 once each and runs the classifier's searches over them. compiled()
 * looks a pattern up in a process-wide cache, compiling and JIT-compiling it on first use; next()
 * runs one search from a start offset with the calling thread's match data and limits. Count and
 * ReplaceEach loop over next(), each time starting from the end of the last match. Patterns that
 * fail to compile become PatternError, and searches stopped by a limit are tallied in limitHits.
 */
#include "junk/Pattern.h"

// Must come before the header, which uses it to pick the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace brimwell {

// For pattern "a(", reason R, offset 2 and the default what, the message reads: the pattern "a("
// cannot be used: R (at offset 2).
PatternError::PatternError(const std::string& pattern, const std::string& reason, std::size_t offset,
                           const std::string& what)
    : std::runtime_error("the " + what + " \"" + pattern + "\" cannot be used: " + reason + " (at offset "
                         + std::to_string(offset) + ")"),
      pattern_(pattern),
      reason_(reason),
      offset_(offset)
{
}

namespace {

// Far beyond what any real message needs, and reached in well under a second
// by a pattern that backtracks without end.
constexpr uint32_t kMatchLimit = 20'000'000;
constexpr uint32_t kDepthLimit = 20'000;
constexpr std::size_t kJitStackBytes = 4 << 20;
constexpr int kMaxGroups = 9;

// Atomic because searches on different threads increment it.
std::atomic<std::size_t> limitHits{0};

struct Compiled {
    pcre2_code* code = nullptr;
    bool jit = false;
    // Also runs when compilation fails and code is still null, which PCRE2 treats as nothing to
    // free.
    ~Compiled() { pcre2_code_free(code); }
};

// What every search needs besides its pattern: match data, a JIT stack and
// the limits. One set per thread.
struct Matcher {
    // Room for the groups the viewer's replacements use.
    pcre2_match_data* data = pcre2_match_data_create(kMaxGroups + 1, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr);

    Matcher()
    {
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~Matcher()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

Matcher& matcher()
{
    // Each thread gets its own copy, so parallel searches never share match data.
    thread_local Matcher m;
    return m;
}

// Looked up by string_view, so a search builds no string to find its pattern.
struct PatternHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

const Compiled& compiled(std::string_view pattern)
{
    static std::mutex mutex;
    // Entries are held through unique_ptr, so the references handed out stay valid when the map
    // rehashes; nothing is ever removed.
    static std::unordered_map<std::string, std::unique_ptr<Compiled>, PatternHash, std::equal_to<>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(pattern);
    if (it != cache.end())
        return *it->second;
    // Checked after the lookup and never stored, so each use of an empty pattern throws again.
    if (pattern.empty())
        throw PatternError("", "the pattern is empty", 0);
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto c = std::make_unique<Compiled>();
    c->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_CASELESS | PCRE2_MULTILINE, &error, &offset, nullptr);
    if (c->code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw PatternError(std::string(pattern), reinterpret_cast<const char*>(message), offset);
    }
    // If JIT compilation fails, the pattern still works through the interpreter.
    c->jit = pcre2_jit_compile(c->code, PCRE2_JIT_COMPLETE) == 0;
    return *cache.emplace(std::string(pattern), std::move(c)).first->second;
}

// The next match at or after `start`: its start and end, or false.
bool next(const Compiled& c, std::string_view text, std::size_t start, std::size_t& from, std::size_t& to)
{
    Matcher& m = matcher();
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // PCRE2_NOTEMPTY rejects empty matches, so to is always past from.
    const int rc = c.jit ? pcre2_jit_match(c.code, subject, text.size(), start, PCRE2_NOTEMPTY, m.data, m.context)
                         : pcre2_match(c.code, subject, text.size(), start, PCRE2_NOTEMPTY, m.data, m.context);
    if (rc < 0) {
        // Any error other than no-match, not just a limit, is counted and read as no match.
        if (rc != PCRE2_ERROR_NOMATCH)
            ++limitHits;  // a limit or another failure of this search: no match
        return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m.data);
    from = ovector[0];
    to = ovector[1];
    return true;
}

}  // namespace

namespace Pattern {

bool Find(std::string_view pattern, std::string_view text)
{
    std::size_t from, to;
    return next(compiled(pattern), text, 0, from, to);
}

std::optional<std::string> FirstMatch(std::string_view pattern, std::string_view text)
{
    std::size_t from, to;
    if (!next(compiled(pattern), text, 0, from, to))
        return std::nullopt;
    return std::string(text.substr(from, to - from));
}

int Count(std::string_view pattern, std::string_view text)
{
    const Compiled& c = compiled(pattern);
    int count = 0;
    std::size_t pos = 0, from, to;
    while (pos <= text.size() && next(c, text, pos, from, to)) {
        ++count;
        pos = to;  // never empty, so the scan always moves on
    }
    return count;
}

std::string Remove(std::string_view pattern, std::string_view text)
{
    return Replace(pattern, text, {});
}

std::string_view Match::group(int n) const
{
    // Groups past the ovector's pairs, or that took no part (PCRE2_UNSET), read as empty.
    if (n < 0 || n >= pairs_ || ovector_[2 * n] == PCRE2_UNSET)
        return {};
    return text_.substr(ovector_[2 * n], ovector_[2 * n + 1] - ovector_[2 * n]);
}

std::string Replace(std::string_view pattern, std::string_view text, std::string_view replacement)
{
    return ReplaceEach(pattern, text, [replacement](std::string& out, const Match&) { out.append(replacement); });
}

std::string ReplaceEach(std::string_view pattern, std::string_view text,
                        const std::function<void(std::string& out, const Match& match)>& replacement)
{
    const Compiled& c = compiled(pattern);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0, from, to;
    while (pos <= text.size() && next(c, text, pos, from, to)) {
        out.append(text.substr(pos, from - pos));
        // Match points into the thread's shared match data, so its groups hold only until the next
        // search on this thread, including any search made by the replacement.
        const Match match(text, pcre2_get_ovector_pointer(matcher().data),
                          static_cast<int>(pcre2_get_ovector_count(matcher().data)));
        replacement(out, match);
        pos = to;  // never empty, so the scan always moves on
    }
    // The text after the last match, or all of it when nothing matched.
    if (pos < text.size())
        out.append(text.substr(pos));
    return out;
}

void Check(std::string_view pattern)
{
    // Compiling also caches the pattern, so a later search reuses it.
    compiled(pattern);
}

std::size_t LimitHits()
{
    return limitHits;
}

}  // namespace Pattern
}  // namespace brimwell
