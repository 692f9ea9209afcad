#pragma once

#include "spell/Dictionary.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

namespace brimwell {

// The words the user added, kept in the data directory, one a line in UTF-8
// whatever the dictionary's own character set.
inline constexpr const char* kPersonalDictionaryFileName = "personal.dic";

// Spell checking of single words through Hunspell. Words come and go in
// UTF-8; each is converted to the character set the dictionary declares
// (its SET line), and a word that set cannot hold is not in the dictionary.
// Besides the dictionary, a word is accepted when the user ignored it for
// this run or added it to the personal dictionary.
class SpellChecker {
public:
    // Throws std::runtime_error naming the dictionary when its character set
    // cannot be converted to.
    SpellChecker(const DictionaryFiles& dictionary, std::filesystem::path personalFile);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    const std::string& DictionaryName() const { return name_; }
    const std::string& DictionaryEncoding() const { return encoding_; }

    // Reads the personal dictionary when there is one. Throws
    // std::runtime_error naming the file and the reason; the checker goes
    // on without those words.
    void LoadPersonalWords();

    bool Check(std::string_view word) const;
    // Hunspell's suggestions, best first; none for a word the dictionary's
    // character set cannot hold.
    std::vector<std::string> Suggest(std::string_view word) const;

    // Accepts the word for the rest of this run.
    void IgnoreAll(std::string_view word);
    // Accepts the word from now on and stores it in the personal dictionary.
    // Throws std::runtime_error naming the file when it cannot be written (the
    // word is still accepted for this run). Refuses (false) an empty word or
    // one holding blanks or control characters.
    bool AddToPersonal(std::string_view word);
    // Takes the word out of the personal dictionary: the file is rewritten
    // first, so a failed write (std::runtime_error naming the file) leaves
    // the word accepted and stored. False when it was not a personal word.
    bool RemoveFromPersonal(std::string_view word);
    const std::set<std::string>& PersonalWords() const { return personal_; }

private:
    class Converter;

    void addToHunspell(const std::string& word);
    void writePersonal(const std::set<std::string>& words) const;

    std::string name_;
    std::string encoding_;
    std::filesystem::path personalFile_;
    std::unique_ptr<Hunspell> hunspell_;
    std::unique_ptr<Converter> toDictionary_, fromDictionary_;  // null for a UTF-8 dictionary
    std::set<std::string> ignored_, personal_;
};

}  // namespace brimwell
