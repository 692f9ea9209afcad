/*
 * A non-modal dialog showing one message's text read-only in a fixed-width font; ShowMessage
 * reuses the same window for each message, and Text returns what it shows.
 */
#include "app/ReadWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

ReadWindow::ReadWindow(QWidget* parent) : QDialog(parent), text_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("ReadWindow"));
    text_->setObjectName(QStringLiteral("MessageText"));
    text_->setAccessibleName(QStringLiteral("Message text"));
    text_->setReadOnly(true);
    // Fixed-width, unwrapped text keeps the stored message's own line layout.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button's rejected signal closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    resize(640, 480);
}

void ReadWindow::ShowMessage(const QString& caption, const QString& text)
{
    setWindowTitle(caption);
    text_->setPlainText(text);
    show();
    // Raising and activating brings an already open window to the front when it is reused.
    raise();
    activateWindow();
}

QString ReadWindow::Text() const { return text_->toPlainText(); }

}  // namespace brimwell::ui
