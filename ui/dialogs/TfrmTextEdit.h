#pragma once

#include <QDialog>

#include <optional>

class QPushButton;

namespace brimwell::ui {

class TvxEdit;

// One line of text for a list entry; "Save" only when there is text.
class TfrmTextEdit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextEdit(QWidget* parent = nullptr);

    // Sets the caption and the text, shows the dialog modally and gives the
    // text on "Save", nothing on "Cancel".
    std::optional<QString> Edit(const QString& caption, const QString& text);

    TvxEdit* edtText;
    QPushButton* btnSave;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void edtTextChange(const QString& text);
};

}  // namespace brimwell::ui
