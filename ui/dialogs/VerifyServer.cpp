#include "dialogs/VerifyServer.h"

#include <QMessageBox>

namespace brimwell::ui {

bool AskVerifyServer(QWidget* owner, const CertificateFacts& cert, const QString& question, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, question,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("VerifyServer"));
    if (owner)
        box.setWindowModality(Qt::WindowModal);  // the other windows stay usable
    box.setDefaultButton(QMessageBox::No);
    // The question names the reason already: the details say who the
    // server claims to be and how to tell its certificate again.
    box.setInformativeText(QStringLiteral("Subject: %1\nIssuer: %2\nSHA-256: %3").arg(cert.subject, cert.issuer, cert.sha256));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace brimwell::ui
