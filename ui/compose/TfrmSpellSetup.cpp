/*
 * Builds the spelling set-up dialog and fills it from a Spelling object for the length of one
 * modal run. Run stores the Spelling pointer. fill reads the checker from it and shows either the
 * dictionary name and encoding with the personal words, or the reason spelling is off.
 * removeSelected takes the chosen words out through the checker and refills the list. The pointer
 * is set only while exec runs, so fill, which uses it unchecked, must only be reached from within
 * Run.
 */
#include "compose/TfrmSpellSetup.h"

#include "compose/Spelling.h"
#include "spell/SpellChecker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace brimwell::ui {

TfrmSpellSetup::TfrmSpellSetup(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSpellSetup"));
    setWindowTitle(QStringLiteral("Spell Check Options"));
    lblDictionary = new QLabel(this);
    lblDictionary->setObjectName(QStringLiteral("lblDictionary"));
    lblDictionary->setWordWrap(true);
    auto* personalLabel = new QLabel(QStringLiteral("&Words you added:"), this);
    lbPersonal = new QListWidget(this);
    lbPersonal->setObjectName(QStringLiteral("lbPersonal"));
    lbPersonal->setAccessibleName(QStringLiteral("Words you added"));
    lbPersonal->setSelectionMode(QAbstractItemView::ExtendedSelection);
    personalLabel->setBuddy(lbPersonal);
    btnRemove = new QPushButton(QStringLiteral("&Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setToolTip(QStringLiteral("Take the selected words out of your personal dictionary"));
    // Enter never removes words: with auto-default off, Remove does not become the default when
    // focused, so Enter presses Close.
    btnRemove->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRemove);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDictionary);
    layout->addWidget(personalLabel);
    layout->addWidget(lbPersonal, 1);
    layout->addLayout(buttons);

    connect(btnRemove, &QPushButton::clicked, this, &TfrmSpellSetup::removeSelected);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Remove is live only while at least one word is selected; fill turns it off again after each
    // refill.
    connect(lbPersonal, &QListWidget::itemSelectionChanged, this,
            [this] { btnRemove->setEnabled(!lbPersonal->selectedItems().isEmpty()); });
    resize(360, 320);
}

void TfrmSpellSetup::Run(Spelling& spelling)
{
    // The pointer lives only for this modal run and is reset afterwards, so removeSelected outside
    // a run finds no checker and does nothing.
    spelling_ = &spelling;
    fill();
    exec();
    spelling_ = nullptr;
}

void TfrmSpellSetup::fill()
{
    // The list is emptied first so a refill after a removal shows each word once.
    lbPersonal->clear();
    SpellChecker* checker = spelling_->Checker();
    if (!checker) {
        lblDictionary->setText(spelling_->OffReason().trimmed());
    } else {
        lblDictionary->setText(QStringLiteral("Dictionary: %1 (%2)")
                                   .arg(QString::fromStdString(checker->DictionaryName()),
                                        QString::fromStdString(checker->DictionaryEncoding())));
        for (const std::string& word : checker->PersonalWords())
            lbPersonal->addItem(QString::fromStdString(word));
    }
    // With no checker the list is disabled and shows no words, only the reason in the label.
    lbPersonal->setEnabled(checker != nullptr);
    btnRemove->setEnabled(false);
}

void TfrmSpellSetup::removeSelected()
{
    SpellChecker* checker = spelling_ ? spelling_->Checker() : nullptr;
    if (!checker)
        return;
    // A throw stops the loop at the failing word; words before it stay removed, and fill below
    // shows the list as the checker now holds it in either case.
    try {
        for (const QListWidgetItem* item : lbPersonal->selectedItems())
            checker->RemoveFromPersonal(item->text().toStdString());
    } catch (const std::runtime_error& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.what()));
    }
    fill();
}

}  // namespace brimwell::ui
