/*
 * Builds one of the four list pages (white, domain, keyword or black) from the table of texts its
 * kind selects, and keeps the list box sorted without regard to case. Fill loads stored entries
 * converted for the screen, and Entries reads them back in the order shown. Add and Edit
 * lower-case what is typed and pass it through CheckListEntry before it reaches the box; Import
 * checks each line but keeps its case. Add, Edit, Remove and Import end by resetting the Edit and
 * Remove buttons and emitting StatusChanged. Export writes the entries to a text file chosen in a
 * dialog that opens in the folder given by SetStartFolder.
 */
#include "config/ListPage.h"

#include "app/ScreenText.h"
#include "common/FileIo.h"
#include "common/Text.h"
#include "config/ConfigStore.h"
#include "junk/EntryCheck.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// The fields follow ListPageTexts in order: tab, group title, description, the add, edit and
// remove captions, the import and export titles, the export message, then the object names of the
// five buttons.
constexpr ListPageTexts kWhite = {
    "White List", " White List ",
    "A white list filter will ensure emails are NOT MARKED as junk mail. The filter will automatically look "
    "at the FROM header to determine if the message is from an approved sender.",
    "White List", "Whitelist", "White List", "Import WhiteList", "Export WhiteList",
    "WhiteList exported successfully",
    {"btnAddWhitelist", "btnEditWhitelist", "btnRemoveWhitelist", "btnImportWhiteList", "btnExportWhiteList"}};
constexpr ListPageTexts kDomain = {
    "Domains", " Domain List ",
    "A domain list filter will ensure emails are NOT MARKED as junk mail. The filter will automatically look "
    "at the FROM header to determine if the message is from an approved domain.",
    "Domain List", "Domain List", "Domain List", "Import Domain List", "Export Domains",
    "Domain list exported successfully",
    {"btnAddDomainList", "btnEditDomainList", "btnRemoveDomainList", "btnImportDomains", "btnExportDomains"}};
constexpr ListPageTexts kKeyword = {
    "Keywords", " Keyword List ",
    "A keyword list filter will ensure emails are NOT MARKED as junk mail. The filter will automatically "
    "search through the message headers and body to determine if the message contains approved key words.",
    "Keyword List", "Keyword List", "Keyword List", "Import Keywords", "Export Keywords",
    "Keyword list exported successfully",
    {"btnAddKeywords", "btnEditKeywords", "btnRemoveKeywords", "btnImportKeywords", "btnExportKeywords"}};
constexpr ListPageTexts kBlack = {
    "Black List", " Black List ",
    "A black list filter will ensure emails are MARKED as junk mail. The filter will automatically look at "
    "the FROM, TO and SUBJECT headers to determine if the email is junk.",
    "Black List", "Black List", "Black List", "Import BlackList", "Export BlackList",
    "BlackList exported successfully",
    {"btnAddBlackList", "btnEditBlackList", "btnRemoveBlackList", "btnImportBlackList", "btnExportBlackList"}};

// Shared by the import and export dialogs, so only .txt files are offered.
const QString kTextFilter = QStringLiteral("Text File (*.txt)");

// Turns the ASCII literals of the tables into QStrings.
QString latin(const char* text)
{
    return QString::fromLatin1(text);
}

}  // namespace

// The return after the switch covers a value outside the four enumerators, which gets the white
// list's texts.
const ListPageTexts& TextsOf(ListKind kind)
{
    switch (kind) {
    case ListKind::White: return kWhite;
    case ListKind::Domain: return kDomain;
    case ListKind::Keyword: return kKeyword;
    case ListKind::Black: return kBlack;
    }
    return kWhite;
}

ListPage::ListPage(ListKind kind, EntryPrompt prompt, QWidget* parent)
    : QWidget(parent), kind_(kind), prompt_(std::move(prompt))
{
    const ListPageTexts& t = TextsOf(kind);
    list = new QListWidget;
    // The object name is "lb" plus the tab text without spaces, e.g. "White List" gives
    // "lbWhiteList" and "Keywords" gives "lbKeywords".
    list->setObjectName(QStringLiteral("lb%1").arg(latin(t.tab).remove(QLatin1Char(' '))));
    list->setAccessibleName(latin(t.tab));
    auto* buttons = new QVBoxLayout;
    // The index picks the button's object name from t.buttons, so it must follow that array's
    // order: Add 0, Edit 1, Remove 2, Import 3, Export 4.
    auto button = [&](const char* caption, std::size_t i) {
        auto* b = new QPushButton(latin(caption));
        b->setObjectName(latin(t.buttons[i]));
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("Add", 0);
    btnEdit = button("Edit", 1);
    btnRemove = button("Remove", 2);
    btnImport = button("Import", 3);
    btnExport = button("Export", 4);
    // The stretch keeps the buttons packed at the top beside the list.
    buttons->addStretch();

    auto* group = new QGroupBox(latin(t.group));
    auto* description = new QLabel(latin(t.description));
    description->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    row->addLayout(buttons);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(description);
    inner->addLayout(row, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    connect(btnAdd, &QPushButton::clicked, this, &ListPage::addClick);
    connect(btnEdit, &QPushButton::clicked, this, &ListPage::editClick);
    connect(btnRemove, &QPushButton::clicked, this, &ListPage::removeClick);
    connect(btnImport, &QPushButton::clicked, this, &ListPage::importClick);
    connect(btnExport, &QPushButton::clicked, this, &ListPage::exportClick);
    // A double-click opens the same editor as the Edit button.
    connect(list, &QListWidget::itemDoubleClicked, this, &ListPage::editClick);
    // Edit and Remove are enabled only while something is selected.
    connect(list, &QListWidget::itemSelectionChanged, this, &ListPage::UpdateListButtons);
}

// The entries go in one by one through insertSorted, so the box is ordered without case whatever
// order the stored list has. The first row is made current when there is any, and
// UpdateListButtons then sets Edit and Remove from the selection.
void ListPage::Fill(const JunkList& entries)
{
    list->clear();
    for (const auto& e : entries)
        insertSorted(ToScreen(e));
    if (list->count() > 0)
        list->setCurrentRow(0);
    UpdateListButtons();
}

// The rows are read in screen order and each is turned back into stored bytes, so the saved list
// takes the box's sorted order.
JunkList ListPage::Entries() const
{
    JunkList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(FromScreen(list->item(i)->text()));
    return entries;
}

void ListPage::UpdateListButtons()
{
    const bool selected = !list->selectedItems().isEmpty();
    btnEdit->setEnabled(selected);
    btnRemove->setEnabled(selected);
}

// An exact, case-sensitive comparison of each row in turn.
bool ListPage::ListContains(const QString& text) const
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return true;
    return false;
}

// Inserts after any row that equals the text without case and returns the new row, which addClick
// makes current. It assumes the rows are already in this order.
int ListPage::insertSorted(const QString& text)
{
    // The list box keeps its order without case, as the lists were always shown.
    int low = 0, high = list->count();
    // Example: rows "a", "C", "d" and text "b". low=0 and high=3 give mid=1, and "C" sorts after
    // "b", so high=1. Then mid=0, and "a" sorts before "b", so low=1. "b" goes in at row 1.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (QString::compare(list->item(mid)->text(), text, Qt::CaseInsensitive) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    list->insertItem(low, text);
    return low;
}

// Turns the typed text into stored bytes and lower-cases it. CheckListEntry then checks it for
// this kind. On a problem it warns and returns nothing; otherwise it returns the lower-cased entry
// in screen form.
std::optional<QString> ListPage::acceptedEntry(const QString& caption, const QString& typed)
{
    const std::string entry = AnsiLowerCase(FromScreen(typed));
    if (const auto problem = CheckListEntry(kind_, entry)) {
        // Stored, it would stop every later check at its first message.
        QMessageBox::warning(window(), caption,
                             QStringLiteral("\"%1\" is not a valid regular expression:\n%2")
                                 .arg(ToScreen(entry), ToScreen(ProblemText(*problem))));
        return std::nullopt;
    }
    return ToScreen(entry);
}

// A cancelled prompt, a refused entry or an entry already in the list adds nothing, and nothing
// tells the user. StatusChanged is still emitted.
void ListPage::addClick()
{
    const QString caption = latin(TextsOf(kind_).addCaption);
    if (const auto typed = prompt_(caption, QString())) {
        if (const auto entry = acceptedEntry(caption, *typed); entry && !ListContains(*entry))
            list->setCurrentRow(insertSorted(*entry));
    }
    UpdateListButtons();
    emit StatusChanged();
}

void ListPage::editClick()
{
    // Edit acts only on a current item that is also selected. A current item whose selection was
    // cleared does nothing, and no StatusChanged is emitted.
    QListWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString caption = latin(TextsOf(kind_).editCaption);
    const auto typed = prompt_(caption, item->text());
    // The prompt let events run: find the item again rather than trust it.
    if (typed && list->row(item) >= 0) {
        // An entry equal to a row already there, its own unchanged text included, leaves the item
        // as it was. setText changes the row in place without moving it.
        if (const auto entry = acceptedEntry(caption, *typed); entry && !ListContains(*entry))
            item->setText(*entry);
    }
    UpdateListButtons();
    emit StatusChanged();
}

// The same current-and-selected rule as Edit. The question defaults to No, and answering No
// removes nothing and emits nothing.
void ListPage::removeClick()
{
    const int at = list->currentRow();
    if (at < 0 || !list->currentItem()->isSelected())
        return;
    const QListWidgetItem* item = list->currentItem();
    if (QMessageBox::question(window(), latin(TextsOf(kind_).removeCaption),
                              QStringLiteral("Are you sure you want to delete this item from the list?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The confirmation box let events run, so the item's row is looked up again; -1 means the item
    // is gone and nothing is taken.
    const int row = list->row(item);
    if (row >= 0)
        delete list->takeItem(row);
    // The row left behind becomes current, which is the item after the one removed. Past the end,
    // or when the item was gone, row 0 does. Example: with three rows, removing row 1 makes the
    // old row 2 current at row 1, and removing row 2 makes row 0 current.
    if (list->count() > 0)
        list->setCurrentRow(row >= 0 && row < list->count() ? row : 0);
    UpdateListButtons();
    emit StatusChanged();
}

// Uses Qt's own file dialog rather than the platform's. Opening needs an existing file; saving
// takes any name and replaces an existing file without asking. Cancelling, or accepting with no
// file selected, gives nothing; otherwise the first selected path.
std::optional<QString> ListPage::chooseFile(const char* title, bool save)
{
    QFileDialog dialog(window(), latin(title), QString::fromStdString(folder_.string()), kTextFilter);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

void ListPage::importClick()
{
    const auto file = chooseFile(TextsOf(kind_).importTitle, false);
    if (!file)
        return;
    std::string text;
    try {
        // The whole file is read as bytes. A read failure is shown and adds nothing.
        text = ReadFileBytes(file->toStdString());
    } catch (const std::exception& e) {
        ShowFileError(window(), "Error reading the import file.", e.what());
        return;
    }
    QStringList refused;
    // Unlike Add, a line is neither lower-cased nor compared with the rows already there. Valid
    // lines go in at once; refused ones are gathered and reported together in one warning
    // afterwards.
    for (const auto& line : ParseListText(text)) {
        if (Trim(line).empty())
            continue;  // a blank line is no entry
        if (const auto problem = CheckListEntry(kind_, line))
            refused << QStringLiteral("\"%1\": %2").arg(ToScreen(line), ToScreen(ProblemText(*problem)));
        else
            insertSorted(ToScreen(line));
    }
    // Runs even when every line was refused or blank.
    UpdateListButtons();
    emit StatusChanged();
    if (!refused.isEmpty())
        QMessageBox::warning(window(), latin(TextsOf(kind_).importTitle),
                             QStringLiteral("These lines are not valid regular expressions and were not added:\n")
                                 + refused.join(QLatin1Char('\n')));
}

// Writes Entries() in the order shown. A write failure is shown instead of the success message.
void ListPage::exportClick()
{
    const ListPageTexts& t = TextsOf(kind_);
    const auto file = chooseFile(t.exportTitle, true);
    if (!file)
        return;
    try {
        SaveListFile(file->toStdString(), Entries());
    } catch (const std::exception& e) {
        ShowFileError(window(), "Error writing the export file.", e.what());
        return;
    }
    QMessageBox::information(window(), latin(t.exportTitle), latin(t.exportDone));
}

}  // namespace brimwell::ui
