#pragma once

#include "update/Download.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace brimwell::ui {

// The log-in question of a download that a web server (401) or a proxy (407)
// refused: user name and password for this one request. Nothing is kept.
class TfmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfmLogin(QWidget* parent = nullptr);

    // Shows the question modally for the server or proxy `host`; the log-in
    // on OK, nothing on Cancel. The fields are emptied either way.
    std::optional<Credentials> Ask(bool proxy, const QString& host);

    QLabel *lblPrompt, *lblSite;
    QLineEdit *edtUserName, *edtPassword;
};

}  // namespace brimwell::ui
