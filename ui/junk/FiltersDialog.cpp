#include "junk/FiltersDialog.h"

#include "config/Named.h"
#include "config/QtText.h"
#include "junk/EntryCheck.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

const QString kCaption = QString::fromLatin1(kFiltersCaption);

}  // namespace

TfrmFilters::TfrmFilters(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilters"));
    setWindowTitle(kCaption);
    edtDesc = Named(new QLineEdit, "edtDesc");
    edtFilter = Named(new QLineEdit, "edtFilter");
    edtResult = Named(new QComboBox, "edtResult");
    edtResult->addItems({QString::fromLatin1(kFilterNotJunk), QString::fromLatin1(kFilterIsJunk),
                         QString::fromLatin1(kFilterProbablyJunk)});
    lvFilters = Named(new QTreeWidget, "lvFilters");
    lvFilters->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Filter"), QStringLiteral("Result")});
    lvFilters->setRootIsDecorated(false);
    lvFilters->setTextElideMode(Qt::ElideRight);
    lvFilters->header()->resizeSection(0, 160);
    lvFilters->header()->resizeSection(1, 200);
    btnAdd = Named(new QPushButton(QStringLiteral("Add")), "btnAdd");
    btnEdit = Named(new QPushButton(QStringLiteral("Edit")), "btnEdit");
    btnRemove = Named(new QPushButton(QStringLiteral("Remove")), "btnRemove");
    btnClose = Named(new QPushButton(QStringLiteral("Close")), "btnClose");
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
    connect(lvFilters, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnEdit->setEnabled(!lvFilters->selectedItems().isEmpty()); });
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
    return QDialog::eventFilter(watched, event);
}

void TfrmFilters::Edit(TvxJunkFilters& filters)
{
    filters_ = &filters;
    FormShow();
    exec();
    filters_ = nullptr;
}

void TfrmFilters::FormShow()
{
    lvFilters->clear();
    for (const auto& f : *filters_)
        addRow(f);
    edtDesc->setFocus();
    btnEdit->setEnabled(false);
    modified_ = false;
}

void TfrmFilters::addRow(const TvxJunkFilter& filter)
{
    auto* item = new QTreeWidgetItem(lvFilters, {ToQ(filter.Description), ToQ(filter.Filter), ToQ(filter.Result)});
    item->setIcon(0, QIcon::fromTheme(QStringLiteral("view-filter")));
}

TvxJunkFilters TfrmFilters::rows() const
{
    TvxJunkFilters result;
    for (int i = 0; i < lvFilters->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvFilters->topLevelItem(i);
        result.Add({FromQ(item->text(0)), FromQ(item->text(1)), FromQ(item->text(2))});
    }
    return result;
}

void TfrmFilters::btnAddClick()
{
    if (edtDesc->text().isEmpty() || edtFilter->text().isEmpty()) {
        QMessageBox::information(this, kCaption, QStringLiteral("Description and filter cannot be empty."));
        return;
    }
    const std::string pattern = FromQ(edtFilter->text());
    if (const auto problem = CheckFilterPattern(pattern)) {
        // Stored, it would stop every later check at its first message.
        QMessageBox::warning(this, kCaption,
                             QStringLiteral("The filter is not a valid regular expression:\n%1")
                                 .arg(ToQ(ProblemText(*problem))));
        edtFilter->setFocus();
        edtFilter->setCursorPosition(static_cast<int>(problem->offset));
        return;
    }
    addRow({FromQ(edtDesc->text()), pattern, FromQ(edtResult->currentText())});
    edtDesc->clear();
    edtFilter->clear();
    edtResult->setCurrentIndex(0);
    modified_ = true;
}

void TfrmFilters::btnEditClick()
{
    const auto selected = lvFilters->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.front();
    edtDesc->setText(item->text(0));
    edtFilter->setText(item->text(1));
    const int result = edtResult->findText(item->text(2));
    if (result >= 0)
        edtResult->setCurrentIndex(result);
    delete item;
    edtFilter->setFocus();
    edtFilter->end(false);
}

void TfrmFilters::btnRemoveClick()
{
    qDeleteAll(lvFilters->selectedItems());
    modified_ = true;
}

void TfrmFilters::done(int result)
{
    if (modified_ && filters_) {
        modified_ = false;
        const auto answer = QMessageBox::question(this, kCaption, QStringLiteral("Do you want to save changes?"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            *filters_ = rows();
            lvFilters->clear();
        }
    }
    QDialog::done(result);
}

}  // namespace brimwell::ui
