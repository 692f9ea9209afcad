/*
 * A dialog for a user's list of junk filters, each a description, a regular expression and a
 * result. Edit points filters_ at the caller's collection for one exec, and FormShow copies it
 * into the rows_ model that lvFilters shows. From then on, Add, Edit and Remove change only that
 * model, and Add and Remove set modified_. When modified_ is set, done asks whether to save; on
 * Yes it replaces the whole collection with rows(), which reads the model back in its row order.
 */
#include "junk/FiltersDialog.h"

#include "app/Icons.h"
#include "app/ScreenText.h"
#include "config/Named.h"
#include "controls/ListRoles.h"
#include "controls/TvxListView.h"
#include "junk/EntryCheck.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// Serves as the title of the dialog and of every message box it raises.
const QString kCaption = QString::fromLatin1(kFiltersCaption);

}  // namespace

TfrmFilters::TfrmFilters(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilters"));
    setWindowTitle(kCaption);
    edtDesc = Named(new QLineEdit, "edtDesc");
    edtFilter = Named(new QLineEdit, "edtFilter");
    edtResult = Named(new QComboBox, "edtResult");
    // Items keep this order: index 0 is the choice btnAddClick resets to, and btnEditClick finds
    // an entry's result again by its text.
    edtResult->addItems({QString::fromLatin1(kFilterNotJunk), QString::fromLatin1(kFilterIsJunk),
                         QString::fromLatin1(kFilterProbablyJunk)});
    rows_ = new QStandardItemModel(0, 3, this);
    rows_->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Filter"), QStringLiteral("Result")});
    lvFilters = Named(new TvxListView, "lvFilters");
    lvFilters->SetSourceModel(rows_);
    lvFilters->SetImages({Picture(Img::Filter)});
    lvFilters->SetShowEmptyMsg(true);
    lvFilters->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFilters->SetColumnWidth(0, 160);
    lvFilters->SetColumnWidth(1, 200);
    btnAdd = Named(new QPushButton(QStringLiteral("Add")), "btnAdd");
    btnEdit = Named(new QPushButton(QStringLiteral("Edit")), "btnEdit");
    btnRemove = Named(new QPushButton(QStringLiteral("Remove")), "btnRemove");
    btnClose = Named(new QPushButton(QStringLiteral("Close")), "btnClose");
    // Edit works only on a selected row, so it starts disabled and then follows the selection
    // through the handler connected below.
    btnEdit->setEnabled(false);

    auto* fields = new QGridLayout;
    auto* descLabel = new QLabel(QStringLiteral("Description"));
    auto* filterLabel = new QLabel(QStringLiteral("Filter"));
    auto* resultLabel = new QLabel(QStringLiteral("Result"));
    descLabel->setBuddy(edtDesc);
    filterLabel->setBuddy(edtFilter);
    resultLabel->setBuddy(edtResult);
    fields->addWidget(descLabel, 0, 0);
    fields->addWidget(edtDesc, 0, 1);
    fields->addWidget(filterLabel, 1, 0);
    fields->addWidget(edtFilter, 1, 1);
    fields->addWidget(new QLabel(QString::fromUtf8("ie: v[\\|li1\u00ed\\!][a@]gr[a@]")), 1, 2);
    fields->addWidget(resultLabel, 2, 0);
    fields->addWidget(edtResult, 2, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnRemove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Define your own advanced junk filters using regular expressions.")));
    layout->addLayout(fields);
    layout->addWidget(lvFilters, 1);
    layout->addLayout(buttons);
    resize(560, 380);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmFilters::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmFilters::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmFilters::btnRemoveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Edit is enabled while selectedRow finds a row; eventFilter disables it again when one of the
    // fields takes focus.
    connect(lvFilters->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { btnEdit->setEnabled(selectedRow() >= 0); });
    for (QWidget* w : {static_cast<QWidget*>(edtDesc), static_cast<QWidget*>(edtFilter),
                       static_cast<QWidget*>(edtResult)})
        w->installEventFilter(this);
}

bool TfrmFilters::eventFilter(QObject* watched, QEvent* event)
{
    // Typing a new filter leaves the list: Edit would otherwise take a row
    // the user no longer looks at.
    if (event->type() == QEvent::FocusIn) {
        lvFilters->clearSelection();
        btnEdit->setEnabled(false);
    }
    // The event is only observed: the base result is returned, so the field still gets its focus.
    return QDialog::eventFilter(watched, event);
}

void TfrmFilters::Edit(TvxJunkFilters& filters)
{
    // filters_ is set only for the exec call, so done writes back only while Edit runs; closing
    // the dialog at any other time touches no collection.
    filters_ = &filters;
    FormShow();
    exec();
    filters_ = nullptr;
}

void TfrmFilters::FormShow()
{
    // Old rows are dropped first, so each Edit shows the collection as it is now. modified_ is
    // reset, so only this session's Add or Remove brings up the save question.
    rows_->removeRows(0, rows_->rowCount());
    for (const auto& f : *filters_)
        addRow(f);
    edtDesc->setFocus();
    btnEdit->setEnabled(false);
    modified_ = false;
}

void TfrmFilters::addRow(const TvxJunkFilter& filter)
{
    QList<QStandardItem*> cells;
    // Columns 0, 1 and 2 take the description, the pattern and the result, the same order in which
    // rows() reads them back.
    for (const std::string* text : {&filter.Description, &filter.Filter, &filter.Result}) {
        auto* cell = new QStandardItem(ToScreen(*text));
        cell->setEditable(false);
        cell->setData(cells.isEmpty() ? 0 : -1, ImageIndexRole);  // the filter icon on the first cell
        cells << cell;
    }
    rows_->appendRow(cells);
}

int TfrmFilters::selectedRow() const
{
    const QList<int> selected = lvFilters->SelectedSourceRows();
    return selected.isEmpty() ? -1 : selected.front();
}

TvxJunkFilters TfrmFilters::rows() const
{
    TvxJunkFilters result;
    // Each model row becomes one entry, in display order. Its three texts go through FromScreen,
    // as addRow put them in with ToScreen.
    for (int i = 0; i < rows_->rowCount(); ++i)
        result.Add({FromScreen(rows_->item(i, 0)->text()), FromScreen(rows_->item(i, 1)->text()), FromScreen(rows_->item(i, 2)->text())});
    return result;
}

void TfrmFilters::btnAddClick()
{
    // Only empty fields are refused, so a description or filter made of blanks is accepted. The
    // result needs no check, because the combo box holds one of its three items.
    if (edtDesc->text().isEmpty() || edtFilter->text().isEmpty()) {
        QMessageBox::information(this, kCaption, QStringLiteral("Description and filter cannot be empty."));
        return;
    }
    const std::string pattern = FromScreen(edtFilter->text());
    if (const auto problem = CheckFilterPattern(pattern)) {
        // Stored, it would stop every later check at its first message.
        QMessageBox::warning(this, kCaption,
                             QStringLiteral("The filter is not a valid regular expression:\n%1")
                                 .arg(ToScreen(ProblemText(*problem))));
        edtFilter->setFocus();
        // The problem's offset places the cursor in the filter field at the reported spot.
        edtFilter->setCursorPosition(static_cast<int>(problem->offset));
        return;
    }
    // A valid entry goes to the end of the list. The fields then go blank with the first result
    // chosen, ready for the next one.
    addRow({FromScreen(edtDesc->text()), pattern, FromScreen(edtResult->currentText())});
    edtDesc->clear();
    edtFilter->clear();
    edtResult->setCurrentIndex(0);
    modified_ = true;
}

void TfrmFilters::btnEditClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The row moves into the fields and leaves the list at once; it comes back, possibly changed,
    // only when Add accepts it again.
    edtDesc->setText(rows_->item(row, 0)->text());
    edtFilter->setText(rows_->item(row, 1)->text());
    const int result = edtResult->findText(rows_->item(row, 2)->text());
    // A stored result that matches none of the items leaves the combo box on its current choice.
    if (result >= 0)
        edtResult->setCurrentIndex(result);
    rows_->removeRow(row);
    edtFilter->setFocus();
    // end(false) puts the cursor after the last character without selecting anything, ready for
    // the pattern to be amended.
    edtFilter->end(false);
}

void TfrmFilters::btnRemoveClick()
{
    if (const int row = selectedRow(); row >= 0)
        rows_->removeRow(row);
    modified_ = true;
}

void TfrmFilters::done(int result)
{
    // Close, Escape and the close box all come through done. modified_ is cleared before asking,
    // so the question comes only once for the current changes. On No the edits are dropped, and
    // the next FormShow reloads the collection.
    if (modified_ && filters_) {
        modified_ = false;
        const auto answer = QMessageBox::question(this, kCaption, QStringLiteral("Do you want to save changes?"),
                                                  QMessageBox::Yes | QMessageBox::No);
        // Yes replaces the entire collection with the list as shown, then empties the model.
        if (answer == QMessageBox::Yes) {
            *filters_ = rows();
            rows_->removeRows(0, rows_->rowCount());
        }
    }
    QDialog::done(result);
}

}  // namespace brimwell::ui
