#pragma once

#include "contacts/Contacts.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace brimwell::ui {

class TvxEdit;

// One contact's fields on three pages. Every showing starts empty, adding a
// contact; EditContact switches to editing one. Save checks the name and
// address, puts the contact into the book and stores the book at once.
class TfrmContact : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEditCount = 31;  // single-line fields; the notes memo is the 32nd

    TfrmContact(TvxContacts& book, std::filesystem::path file, QWidget* parent = nullptr);

    // Shows the first contact with exactly this address for editing; does
    // nothing when the book has none.
    void EditContact(const QString& address);
    bool EditMode() const { return editMode_; }

    void btnSaveClick();

    // Runs after every save (the picker rebuilds its list).
    std::function<void()> Saved;

    QTabWidget* PageControl1;
    std::array<TvxEdit*, kEditCount> vxEdits{};  // vxEdit1 to vxEdit31
    QPlainTextEdit* vxEdit32;
    QPushButton* btnSave;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TvxEdit* edit(int field) const { return vxEdits[static_cast<std::size_t>(field - 1)]; }
    QWidget* buildContactPage();
    QWidget* buildAddressPage();
    QWidget* buildOtherPage();
    void fillDisplayName();
    void checkDuplicate();
    void refuse(const char* text, int field);
    // The contact being edited, where it is now (the end when it is gone).
    std::vector<TvxContact>::iterator findEdited();
    void eraseEdited();

    TvxContacts& book_;
    std::filesystem::path file_;
    bool editMode_ = false;
    int editIndex_ = -1;
    TvxContact editing_;  // the contact as it was when editing began
};

}  // namespace brimwell::ui
