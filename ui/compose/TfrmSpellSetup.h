#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace brimwell::ui {

class Spelling;

// The spelling set-up: which dictionary checks the user's words (or why
// spelling is off), and the words the user added to the personal
// dictionary, which can be taken out again when one was added by mistake.
class TfrmSpellSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSpellSetup(QWidget* parent = nullptr);

    // Shows the set-up for the program's spell checker, modally.
    void Run(Spelling& spelling);

    QLabel* lblDictionary;
    QListWidget* lbPersonal;
    QPushButton *btnRemove, *btnClose;

private:
    void fill();
    void removeSelected();

    Spelling* spelling_ = nullptr;
};

}  // namespace brimwell::ui
