#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

namespace brimwell::ui {

// The default signature's editor. The caller loads the text and stores it
// back on "Save".
class TfrmSignature : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSignature(QWidget* parent = nullptr);

    // The stored signature without its trailing white space, caret at the start.
    void SetSignature(const std::string& text);
    // The editor's whole text, lines joined with CR LF.
    std::string Signature() const;

private:
    QPlainTextEdit* Memo1;
};

}  // namespace brimwell::ui
