#pragma once

#include <Qt>

namespace brimwell::ui {

// What a model tells a TvxListView beyond Qt's own roles. Text comes from
// Qt::DisplayRole, the row's colour from Qt::ForegroundRole, its weight from
// Qt::FontRole and the cell's alignment from Qt::TextAlignmentRole.
enum ListRole {
    // The number of the cell's image in the list's images (-1: none). It
    // also breaks ties when sorting.
    ImageIndexRole = Qt::UserRole + 1,
    // The text a cell sorts by where the text shown would sort wrongly (a
    // date in the user's format sorts as its day number); none: the text.
    // Apart from ImageIndexRole, after which models number their own roles.
    SortTextRole = Qt::UserRole + 100,
};

}  // namespace brimwell::ui
