#pragma once

#include "settings/JunkFilters.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace brimwell::ui {

class TvxListView;

// The "Advanced Junk Filters" dialog: the user's own patterns with their
// results. Rows are edited here and written to the collection only when
// the user answers "Yes" to the save question on closing.
class TfrmFilters : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilters(QWidget* parent = nullptr);

    // Shows the dialog modally over `filters` and returns when it closes.
    void Edit(TvxJunkFilters& filters);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void btnAddClick();
    void btnEditClick();
    void btnRemoveClick();
    void addRow(const TvxJunkFilter& filter);
    int selectedRow() const;  // a row of rows_, or -1
    TvxJunkFilters rows() const;

    QLineEdit* edtDesc;
    QLineEdit* edtFilter;
    QComboBox* edtResult;
    TvxListView* lvFilters;
    QStandardItemModel* rows_;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnRemove;
    QPushButton* btnClose;

    TvxJunkFilters* filters_ = nullptr;
    bool modified_ = false;
};

inline constexpr const char* kFiltersCaption = "Advanced Junk Filters";

}  // namespace brimwell::ui
