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

    // Shows the question for the server or proxy `host`, modal to its own
    // window, and returns at once; Answered follows.
    void Open(bool proxy, const QString& host);

    QLabel *lblPrompt, *lblSite;
    QLineEdit *edtUserName, *edtPassword;

signals:
    // The log-in on OK, nothing on Cancel; the fields are emptied either way.
    void Answered(const std::optional<brimwell::Credentials>& login);
};

}  // namespace brimwell::ui
