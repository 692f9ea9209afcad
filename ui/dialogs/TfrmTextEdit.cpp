/*
 * A modal one-line entry dialog: Edit sets the caption and the starting text, runs the dialog with
 * exec and returns the line on Save or nothing on Cancel. Save stays disabled while the line is
 * empty. edtTextChange keeps it in step, called both from the field's textChanged signal and
 * directly from Edit. The field takes focus each time the dialog shows.
 */
#include "dialogs/TfrmTextEdit.h"

#include "controls/TvxEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

TfrmTextEdit::TfrmTextEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmTextEdit"));
    setWindowTitle(QStringLiteral("Whitelist"));
    auto* label = new QLabel(QStringLiteral("Add or edit list entry."), this);
    edtText = new TvxEdit(this);
    edtText->setObjectName(QStringLiteral("edtText"));
    edtText->SetMargin(2);
    edtText->setAccessibleName(QStringLiteral("List entry"));
    label->setBuddy(edtText);
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnSave->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtText, &QLineEdit::textChanged, this, &TfrmTextEdit::edtTextChange);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edtText);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog take its layout's size hint, so the user cannot resize it; the
    // 320-pixel minimum on the field sets its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edtText->setMinimumWidth(320);
}

// Blanks count as text: the user may mean them.
void TfrmTextEdit::edtTextChange(const QString& text) { btnSave->setEnabled(!text.isEmpty()); }

void TfrmTextEdit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Focus is set on every show rather than once in the constructor, so each Edit call starts in
    // the field.
    edtText->setFocus();
}

std::optional<QString> TfrmTextEdit::Edit(const QString& caption, const QString& text)
{
    setWindowTitle(caption);
    edtText->setText(text);
    // setText emits textChanged only when the text differs from what the field already holds, so
    // reopening with the same text would leave Save as the last run left it; the direct call
    // settles it either way.
    edtTextChange(edtText->text());
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return edtText->text();
}

}  // namespace brimwell::ui
