#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace brimwell::ui {

// A plain, read-only view of a message's stored text, until the message
// viewer takes its place.
class ReadWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReadWindow(QWidget* parent = nullptr);
    void ShowMessage(const QString& caption, const QString& text);
    QString Text() const;

private:
    QPlainTextEdit* text_;
};

}  // namespace brimwell::ui
