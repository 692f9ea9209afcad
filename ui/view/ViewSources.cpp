/*
 * Builds the two ViewSource kinds the viewer can show, one over the main window's message list and
 * one over the archive window's list, and wires each one's Commands to its owning window. Only the
 * archive source sets refill, setStatus and markRead, and only it is flagged as an archive source.
 * Each lambda holds its window by reference, so a source must not outlive the window it came from.
 * A fresh source is built on every "Read", and the viewer is reparented to the window it is
 * showing.
 */
#include "view/ViewSources.h"

#include "app/MainWindow.h"
#include "app/MessageListModel.h"
#include "app/ScreenText.h"
#include "archive/ArchiveWindow.h"
#include "controls/TvxListView.h"
#include "view/TfrmView.h"

#include <QTreeView>

namespace brimwell::ui {

std::shared_ptr<ViewSource> MainListSource(TForm1& main)
{
    TvxListView* list = main.vxListView1;
    ViewSource::Commands commands;
    commands.requireSelection = [&main](const QString& title) { return main.RequireSelection(title); };
    commands.toggleJunk = [&main] { main.TBMarkClick(); };
    // The view row is taken through the list's SourceRow, then SerialAt and RowBySerial, to its
    // MessageRow; when no row is found, the result is empty.
    commands.learned = [&main, list](int row) -> std::optional<double> {
        const MessageRow* r = main.Model->RowBySerial(main.Model->SerialAt(list->SourceRow(row)));
        return r ? r->Learned : std::nullopt;
    };
    commands.why = [&main, list](int row) -> QString {
        const MessageRow* r = main.Model->RowBySerial(main.Model->SerialAt(list->SourceRow(row)));
        return r ? MessageListModel::Explanation(*r) : QString();
    };
    // The false flag makes the viewer treat this as the main list: deletion waits for the server,
    // and the archive-only callbacks stay unset.
    return std::make_shared<ViewSource>(
        list, ViewSource::Columns{MessageListModel::MessageID, MessageListModel::Account, MessageListModel::StatusCodeRole},
        std::move(commands), false);
}

std::shared_ptr<ViewSource> ArchiveListSource(TfrmArchive& archive)
{
    ViewSource::Commands commands;
    commands.requireSelection = [&archive](const QString& title) { return archive.RequireSelection(title); };
    commands.toggleJunk = [&archive] { archive.TBJunkClick(); };
    commands.refill = [&archive] { archive.Fill(); };
    // Every row carrying the id is updated, with code 3 for junk or 2 for clean, which matches the
    // odd-is-junk rule in IsJunk.
    commands.setStatus = [&archive](const std::string& id, bool junk) {
        ArchiveModel& model = archive.Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.Row(row).messageId == id)
                model.SetStatus(row, junk ? 3 : 2, junk ? QStringLiteral("Junk") : QStringLiteral("Clean"));
        }
    };
    // As the index does: the first row of the message, unread to read, its
    // junk mark kept.
    commands.markRead = [&archive](const std::string& id) {
        ArchiveModel& model = archive.Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const ArchiveRow& r = model.Row(row);
            if (r.messageId != id)
                continue;
            // Adding 2 keeps the code's parity, so the junk bit that IsJunk reads survives the
            // change from unread to read. Only the first matching row is changed, because of the
            // return below.
            if (r.statusCode == kCleanUnread || r.statusCode == kJunkUnread)
                model.SetStatus(row, r.statusCode + 2, r.status);
            return;
        }
    };
    return std::make_shared<ViewSource>(
        &archive.List(),
        ViewSource::Columns{ArchiveModel::MessageId, ArchiveModel::Account, ArchiveModel::StatusCodeRole},
        std::move(commands), true);
}

void OpenViewerFromMain(TForm1& main, TfrmView& viewer)
{
    // Passing the current window flags keeps the viewer a separate top-level window; a bare
    // setParent would reset them.
    if (viewer.parentWidget() != &main)
        viewer.setParent(&main, viewer.windowFlags());
    const auto source = MainListSource(main);
    // Current is -1 when nothing is selected, and Open receives it unchanged.
    viewer.Open(source, source->Current());
}

void AttachArchiveViewer(TfrmArchive& archive, TfrmView& viewer)
{
    QObject::connect(&archive, &TfrmArchive::ReadMessage, &viewer, [&archive, &viewer] {
        // The viewer belongs to the archive's window while it shows the
        // archive's messages: it stays above it and closes with it.
        if (viewer.parentWidget() != &archive)
            viewer.setParent(&archive, viewer.windowFlags());
        const auto source = ArchiveListSource(archive);
        viewer.Open(source, source->Current());
    });
    QObject::connect(&archive, &QDialog::finished, &viewer, [&viewer] {
        // When the viewer has since switched to the main list's source, it stays open after the
        // archive closes.
        if (viewer.Source() && viewer.Source()->IsArchive())
            viewer.close();
    });
}

}  // namespace brimwell::ui
