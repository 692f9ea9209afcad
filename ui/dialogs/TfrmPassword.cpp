/*
 * Asks for a password in a masked field with OK and Cancel. Ask puts the prompt in place, clears
 * the field, centres the dialog on the primary screen and waits in exec; it returns the typed
 * text, or nothing on Cancel.
 */
#include "dialogs/TfrmPassword.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace brimwell::ui {

TfrmPassword::TfrmPassword(QWidget* parent) : QDialog(parent)
{
    // The engine's thread waits for the answer, not the other windows: the
    // question blocks only the window it belongs to.
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("TfrmPassword"));
    setWindowTitle(QStringLiteral("Password"));
    Label1 = new QLabel(QStringLiteral("Please enter your password"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setAccessibleName(QStringLiteral("Password"));
    // The label's mnemonic then moves focus to the field.
    Label1->setBuddy(MaskEdit1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(MaskEdit1);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(280);
}

std::optional<QString> TfrmPassword::Ask(const QString& prompt)
{
    Label1->setText(prompt);
    Label1->setAccessibleName(prompt);
    // Cleared so that an earlier answer never shows in a new question.
    MaskEdit1->clear();
    MaskEdit1->setFocus();
    // Resized for the new prompt first, so rect() below gives the real size to centre.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const bool ok = exec() == QDialog::Accepted;
    const QString text = MaskEdit1->text();
    // The field is emptied once read, so the dialog does not keep the password. An accepted empty
    // field returns an empty string, which differs from the nullopt that Cancel returns.
    MaskEdit1->clear();
    if (!ok)
        return std::nullopt;
    return text;
}

}  // namespace brimwell::ui
