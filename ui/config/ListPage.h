#pragma once

#include "junk/JunkLists.h"

#include <QString>
#include <array>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QListWidget;
class QPushButton;

namespace brimwell::ui {

// Asks for a list entry: the caption and the text to start from; nothing
// when the user cancels. The main window's single-line entry dialog.
using EntryPrompt = std::function<std::optional<QString>(const QString& caption, const QString& text)>;

// The texts that tell the four list pages apart.
struct ListPageTexts {
    const char* tab;
    const char* group;
    const char* description;
    const char* addCaption;
    const char* editCaption;
    const char* removeCaption;
    const char* importTitle;
    const char* exportTitle;
    const char* exportDone;
    std::array<const char*, 5> buttons;  // Add, Edit, Remove, Import, Export
};
const ListPageTexts& TextsOf(ListKind kind);

// One of the four list pages: a sorted list box with Add, Edit, Remove,
// Import and Export. Its entries reach the list only when the dialog applies.
class ListPage : public QWidget {
    Q_OBJECT
public:
    ListPage(ListKind kind, EntryPrompt prompt, QWidget* parent = nullptr);

    void Fill(const JunkList& entries);
    JunkList Entries() const;
    void SetStartFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    QListWidget* list;
    QPushButton *btnAdd, *btnEdit, *btnRemove, *btnImport, *btnExport;

signals:
    void StatusChanged();

private:
    void addClick();
    void editClick();
    void removeClick();
    void importClick();
    void exportClick();
    void UpdateListButtons();
    // The user's entry lower-cased, or nothing when it is refused.
    std::optional<QString> acceptedEntry(const QString& caption, const QString& typed);
    bool ListContains(const QString& text) const;
    int insertSorted(const QString& text);
    std::optional<QString> chooseFile(const char* title, bool save);

    ListKind kind_;
    EntryPrompt prompt_;
    std::filesystem::path folder_;
};

}  // namespace brimwell::ui
