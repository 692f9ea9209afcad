#pragma once

#include "contacts/Contacts.h"

#include <QDialog>

#include <filesystem>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace brimwell::ui {

class TfrmContact;

// The recipient picker: the book's contacts, and the To and CC lists read
// from the compose window's fields when shown and written back by "Close"
// only. It also adds, edits and deletes contacts. It is not modal: the
// contact dialog it opens takes input beside it.
class TfrmAddContacts : public QDialog {
    Q_OBJECT
public:
    // The row data of lvContacts: the address, and whether the contact is picked.
    static constexpr int AddressRole = Qt::UserRole;
    static constexpr int PickedRole = Qt::UserRole + 1;

    TfrmAddContacts(TvxContacts& book, std::filesystem::path file, TfrmContact& contact, QPlainTextEdit& to,
                    QPlainTextEdit& cc, QWidget* parent = nullptr);

    // Shows the picker, or brings it to the front when it is open already.
    void ShowPicker();
    void RefreshContacts();
    void btnToClick() { pick(lvTo); }
    void btnCCClick() { pick(lvCC); }
    void Button1Click() { unpick(lvTo); }
    void Button2Click() { unpick(lvCC); }
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnCloseClick();

    QTreeWidget* lvContacts;
    QListWidget* lvTo;
    QListWidget* lvCC;
    QPushButton *btnTo, *btnCC, *btnAdd, *btnEdit, *btnDelete, *btnClose, *Button1, *Button2;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void pick(QListWidget* target);
    void unpick(QListWidget* list);
    void setPicked(int row, bool picked);
    void sortContacts();
    void store();
    void showContact();

    TvxContacts& book_;
    std::filesystem::path file_;
    TfrmContact& contact_;
    QPlainTextEdit& to_;
    QPlainTextEdit& cc_;
};

}  // namespace brimwell::ui
