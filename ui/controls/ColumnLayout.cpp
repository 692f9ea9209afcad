/*
 * Registers two keeper values for a list, "ColOrder" and "ColWidth". For each, one lambda fills
 * the text from the list's current layout and the other applies a text to the list. A text the
 * list rejects is passed to the keeper's ReportError when one is set.
 */
#include "controls/ColumnLayout.h"

#include "controls/TvxListView.h"
#include "controls/TvxWinRestore.h"

namespace brimwell::ui {

void KeepColumnLayout(TvxWinRestore& keeper, TvxListView& list, const QString& orderDefault,
                      const QString& widthDefault, int restoredWidths)
{
    // When the keeper has no ReportError handler, a rejected text is dropped silently.
    const auto report = [&keeper](const QString& text) {
        if (keeper.ReportError)
            keeper.ReportError(text);
    };
    keeper.AddAppValue({QStringLiteral("ColOrder"), orderDefault, {},
                        [&list](TAppValue&, QString& text) { text = list.ColumnOrderText(); },
                        [&list, orderDefault, report](TAppValue&, QString& text) {
                            // An empty or one-character order falls back to orderDefault.
                            // SetColumnOrderText checks the whole text before moving anything, so
                            // a rejected order leaves the columns as they are.
                            if (!list.SetColumnOrderText(text.size() > 1 ? text : orderDefault))
                                report(QStringLiteral("'%1' is not a valid column order.").arg(text));
                        }});
    keeper.AddAppValue({QStringLiteral("ColWidth"), widthDefault, {},
                        [&list](TAppValue&, QString& text) { text = list.ColumnWidthText(); },
                        [&list, restoredWidths, report](TAppValue&, QString& text) {
                            // Unlike the order, a width text shorter than two characters applies
                            // nothing (not widthDefault), and the columns keep their current
                            // widths.
                            if (text.size() > 1 && !list.SetColumnWidthText(text, restoredWidths))
                                report(QStringLiteral("'%1' is not a valid list of column widths.").arg(text));
                        }});
}

}  // namespace brimwell::ui
