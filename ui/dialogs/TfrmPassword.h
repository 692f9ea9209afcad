#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace brimwell::ui {

// The password question for an account that keeps no password.
class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* parent = nullptr);

    // Shows the prompt modally. The entered text (possibly empty) on OK,
    // nothing on Cancel; the field is emptied either way, so the next
    // question starts empty and no password stays in the window.
    std::optional<QString> Ask(const QString& prompt);

    QLabel* Label1;
    QLineEdit* MaskEdit1;
};

}  // namespace brimwell::ui
