/*
 * Loads the spell checker once, on the first call to Checker, OffReason or Check. A missing
 * dictionary, or a checker that throws while it is built, leaves it null and puts the reason in
 * offReason_. A personal dictionary that can't be read only sets warning_, and the checker stays
 * in use.
 */
#include "compose/Spelling.h"

#include "app/ScreenText.h"

#include <stdexcept>

namespace brimwell::ui {

Spelling::Spelling(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

Spelling::~Spelling() = default;

void Spelling::load()
{
    if (loaded_)
        return;
    // Set before any step, so a failed load is not tried again on later calls.
    loaded_ = true;
    const std::filesystem::path dir = DictionaryDir();
    const auto dictionary = ChooseDictionary(dir, UserLocale());
    if (!dictionary) {
        offReason_ = QStringLiteral(" Spelling is off: no dictionary in %1 (install hunspell-en-us)")
                         .arg(QString::fromStdString(dir.string()));
        return;
    }
    try {
        checker_ = std::make_unique<SpellChecker>(*dictionary, dataDir_ / kPersonalDictionaryFileName);
    } catch (const std::runtime_error& e) {
        offReason_ = QStringLiteral(" Spelling is off: ") + ToScreen(e.what());
        return;
    }
    try {
        checker_->LoadPersonalWords();
    } catch (const std::runtime_error& e) {
        warning_ = QStringLiteral(" Personal dictionary not read: ") + ToScreen(e.what());
    }
}

SpellChecker* Spelling::Checker()
{
    load();
    return checker_.get();
}

const QString& Spelling::OffReason()
{
    load();
    return offReason_;
}

bool Spelling::Check(const QString& word)
{
    SpellChecker* checker = Checker();
    return !checker || checker->Check(word.toStdString());
}

}  // namespace brimwell::ui
