/*
 * Wraps one Hunspell instance for UTF-8 callers. Unless the dictionary declares UTF-8, the
 * constructor opens a pair of iconv converters: words go to Hunspell through toDictionary_, and
 * suggestions come back through fromDictionary_. A word is accepted when it is in the ignore set,
 * in the UTF-8 personal set or known to Hunspell. Each personal word is also added to Hunspell,
 * and the personal file is rewritten whole on every change.
 */
#include "spell/SpellChecker.h"

#include "common/FileIo.h"

#include <hunspell.hxx>

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <stdexcept>

namespace brimwell {

namespace {

// Hunspell's names for character sets, as iconv knows them.
std::string iconvName(const std::string& set)
{
    // Hunspell set names that iconv spells differently; all others pass through unchanged.
    if (set == "microsoft-cp1251")
        return "CP1251";
    if (set == "TIS620-2533")
        return "TIS-620";
    return set;
}

// Any other spelling, even one meaning UTF-8, goes through iconv.
bool isUtf8(const std::string& set) { return set == "UTF-8" || set == "utf-8" || set == "UTF8"; }

}  // namespace

// One direction of conversion between UTF-8 and the dictionary's set.
class SpellChecker::Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open signals failure with (iconv_t)-1, so the destructor closes only a real handle.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Nothing when a character has no place in the target set.
    std::optional<std::string> operator()(std::string_view text) const
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh start after an earlier failure
        // Each character takes at least one input byte and at most four UTF-8 bytes, so this holds
        // the result. If it should not, iconv fails and the word counts as unconvertible.
        std::string out(text.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = out.data();
        size_t outLeft = out.size();
        if (iconv(cd_, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        // Flushes any closing shift sequence a stateful target set needs.
        if (iconv(cd_, nullptr, nullptr, &dst, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        // A 5-byte word gets a 36-byte buffer. If 6 bytes are written, outLeft is 30 and 6 bytes
        // remain.
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

SpellChecker::SpellChecker(const DictionaryFiles& dictionary, std::filesystem::path personalFile)
    : name_(dictionary.name),
      personalFile_(std::move(personalFile)),
      hunspell_(std::make_unique<Hunspell>(dictionary.aff.c_str(), dictionary.dic.c_str()))
{
    // Kept for DictionaryEncoding even when no conversion is needed.
    encoding_ = hunspell_->get_dict_encoding();
    if (isUtf8(encoding_))
        return;
    toDictionary_ = std::make_unique<Converter>(iconvName(encoding_), "UTF-8");
    fromDictionary_ = std::make_unique<Converter>("UTF-8", iconvName(encoding_));
    if (!toDictionary_->ok() || !fromDictionary_->ok())
        throw std::runtime_error("The dictionary " + name_ + " uses the character set " + encoding_
                                 + ", which cannot be converted to.");
}

SpellChecker::~SpellChecker() = default;

void SpellChecker::LoadPersonalWords()
{
    std::error_code ec;
    if (!std::filesystem::exists(personalFile_, ec))
        return;
    // The whole file is read before any word is taken, so a read error adds no words.
    const std::string text = ReadFileBytes(personalFile_);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        // Accepts CRLF lines: "cat\r\n" gives "cat".
        if (!word.empty() && word.back() == '\r')
            word.pop_back();
        // Blank lines are skipped, and a repeated word reaches Hunspell only once.
        if (!word.empty() && personal_.insert(word).second)
            addToHunspell(word);
        // After the last line start passes the end, so a trailing newline adds no empty word.
        start = end + 1;
    }
}

void SpellChecker::addToHunspell(const std::string& word)
{
    if (!toDictionary_) {
        hunspell_->add(word);
        return;
    }
    // A word the set cannot hold stays only in personal_, where Check still finds it.
    if (const auto converted = (*toDictionary_)(word))
        hunspell_->add(*converted);
}

bool SpellChecker::Check(std::string_view word) const
{
    const std::string w(word);
    // Both sets hold UTF-8, so they are checked before any conversion.
    if (ignored_.count(w) || personal_.count(w))
        return true;
    if (!toDictionary_)
        return hunspell_->spell(w);
    const auto converted = (*toDictionary_)(w);
    return converted && hunspell_->spell(*converted);
}

std::vector<std::string> SpellChecker::Suggest(std::string_view word) const
{
    if (!toDictionary_)
        return hunspell_->suggest(std::string(word));
    const auto converted = (*toDictionary_)(word);
    if (!converted)
        return {};
    std::vector<std::string> suggestions;
    for (const std::string& s : hunspell_->suggest(*converted)) {
        // A suggestion that cannot be converted back is dropped.
        if (auto back = (*fromDictionary_)(s))
            suggestions.push_back(std::move(*back));
    }
    return suggestions;
}

void SpellChecker::IgnoreAll(std::string_view word) { ignored_.emplace(word); }

bool SpellChecker::AddToPersonal(std::string_view word)
{
    if (word.empty())
        return false;
    for (const char c : word) {
        // Rejects bytes up to space and DEL. UTF-8 bytes above 127 pass, since the byte is read
        // unsigned.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    }
    const std::string w(word);
    // A word that is already personal returns true without rewriting the file.
    if (!personal_.insert(w).second)
        return true;
    addToHunspell(w);
    // Memory is updated first, so a failed write still leaves the word accepted for this run.
    writePersonal(personal_);
    return true;
}

bool SpellChecker::RemoveFromPersonal(std::string_view word)
{
    // The copy is written first, so a failed write leaves personal_ and Hunspell unchanged.
    std::set<std::string> remaining = personal_;
    if (remaining.erase(std::string(word)) == 0)
        return false;
    writePersonal(remaining);
    personal_.swap(remaining);
    if (!toDictionary_) {
        hunspell_->remove(std::string(word));
    } else if (const auto converted = (*toDictionary_)(word)) {
        hunspell_->remove(*converted);
    }
    return true;
}

void SpellChecker::writePersonal(const std::set<std::string>& words) const
{
    std::string text;
    for (const std::string& p : words)
        text += p + '\n';
    // The file is replaced whole, readable by its owner only.
    WriteFileAtomically(personalFile_, text, 0600);
}

}  // namespace brimwell
