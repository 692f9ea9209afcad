#pragma once

#include "spell/SpellChecker.h"

#include <QString>

#include <filesystem>
#include <memory>

namespace brimwell::ui {

// The program's one spell checker, loaded when first wanted: the installed
// dictionary that suits the user's language, and the personal dictionary in
// the data folder. Without a usable dictionary spelling is off and
// OffReason() says why, for the status bar.
class Spelling {
public:
    explicit Spelling(std::filesystem::path dataDir);
    ~Spelling();

    // Null while spelling is off.
    SpellChecker* Checker();
    const QString& OffReason();
    // A problem that did not turn spelling off (the personal dictionary
    // could not be read); empty when there is none.
    const QString& Warning() const { return warning_; }

    // Right when spelling is off: nothing is marked then.
    bool Check(const QString& word);

private:
    void load();

    std::filesystem::path dataDir_;
    bool loaded_ = false;
    std::unique_ptr<SpellChecker> checker_;
    QString offReason_, warning_;
};

}  // namespace brimwell::ui
