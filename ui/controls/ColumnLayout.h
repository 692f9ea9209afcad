#pragma once

#include <QString>

namespace brimwell::ui {

class TvxListView;
class TvxWinRestore;

// Keeps a list's column order ("ColOrder") and widths ("ColWidth") with its
// window: the stored texts as TvxListView reads and writes them, the designed
// ones when nothing (or a single character) is stored. Widths are restored
// for the first `restoredWidths` columns only, so a self-sizing column and
// hidden ones keep their design. A stored text that is not a layout is
// reported through the keeper and leaves the design.
void KeepColumnLayout(TvxWinRestore& keeper, TvxListView& list, const QString& orderDefault,
                      const QString& widthDefault, int restoredWidths);

}  // namespace brimwell::ui
