/*
 * A dialog to edit the default signature in a plain text editor, with addresses highlighted and
 * Save and Cancel buttons. SetSignature turns the stored CR LF text into the editor's lines, and
 * Signature turns them back. The caller runs the dialog in between.
 */
#include "config/SignatureDialog.h"

#include "app/ScreenText.h"
#include "config/AddressHighlighter.h"
#include "config/Named.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// The editor keeps its text off the left edge.
class SignatureEdit : public QPlainTextEdit {
public:
    // A six-pixel left margin inside the editor.
    SignatureEdit() { setViewportMargins(6, 0, 0, 0); }
};

}  // namespace

TfrmSignature::TfrmSignature(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSignature"));
    setWindowTitle(QStringLiteral("Edit Default Email Signature"));
    auto* heading = new QLabel(QStringLiteral("<b>Signature</b>"));
    auto* text = new QLabel(
        QStringLiteral("Add or edit the default signature to use when composing, replying to, or forwarding email."));
    text->setWordWrap(true);
    Memo1 = Named(new SignatureEdit, "Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The highlighter takes the document as its parent, so no pointer to it is kept.
    new AddressHighlighter(Memo1->document());

    auto* buttons = new QDialogButtonBox;
    Named(buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole), "btnSave");
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(Memo1, 1);
    layout->addWidget(buttons);
    resize(460, 320);
}

// Trailing white space goes first, then CR LF becomes LF. Example: "Bob\r\n\r\n" shows as "Bob",
// so opening a signature and saving it unchanged drops its trailing blank lines.
void TfrmSignature::SetSignature(const std::string& text)
{
    QString shown = ToScreen(text);
    qsizetype end = shown.size();
    while (end > 0 && shown.at(end - 1).isSpace())
        --end;
    shown.truncate(end);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(shown);
    Memo1->moveCursor(QTextCursor::Start);
}

std::string TfrmSignature::Signature() const
{
    // Every LF of the editor's text becomes CR LF again.
    return FromScreen(Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

}  // namespace brimwell::ui
