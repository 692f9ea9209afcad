#pragma once

#include <QString>

class QWidget;

namespace brimwell::ui {

// What the window shows of a server certificate that did not verify.
struct CertificateFacts {
    QString subject;
    QString issuer;
    QString sha256;  // fingerprint, hex pairs joined by ":"
    QString reason;  // why it did not verify
};

// Asks whether to go on with a server whose certificate did not verify
// (captioned "Verify Server" for a check, Yes and No). Yes trusts it for this connection only.
bool AskVerifyServer(QWidget* owner, const CertificateFacts& cert, const QString& question,
                     const QString& caption = QStringLiteral("Verify Server"));

}  // namespace brimwell::ui
