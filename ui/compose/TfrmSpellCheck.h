#pragma once

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace brimwell {
class SpellChecker;
}

namespace brimwell::ui {

// The check over a whole text: each word the dictionary does not know is
// selected in the editor and put to the user, who replaces it (once or
// everywhere), ignores it (once or for the run), adds it to the personal
// dictionary, or cancels the check.
class TfrmSpellCheck : public QDialog {
    Q_OBJECT
public:
    enum class Action { Ignore, IgnoreAll, Replace, ReplaceAll, Add, Cancel };

    explicit TfrmSpellCheck(QWidget* parent = nullptr);

    // Checks the editor's text from its start. False when the user cancelled.
    bool Run(QPlainTextEdit& editor, SpellChecker& checker);

    QLineEdit* edtNotFound;
    QLineEdit* edtChangeTo;
    QListWidget* lbSuggestions;
    QLabel* lblDictionary;
    QPushButton *btnIgnore, *btnIgnoreAll, *btnReplace, *btnReplaceAll, *btnAdd, *btnCancel;

private:
    Action ask(const QString& word, const std::vector<std::string>& suggestions);
    void finish(Action action);

    Action action_ = Action::Cancel;
};

}  // namespace brimwell::ui
