#pragma once

#include "view/ViewSource.h"

#include <memory>

namespace brimwell {
class Engine;
}

namespace brimwell::ui {

class TForm1;
class TfrmArchive;
class TfrmView;

// The main window's message list as the viewer's source.
std::shared_ptr<ViewSource> MainListSource(TForm1& main);
// The archive window's list (archive mode).
std::shared_ptr<ViewSource> ArchiveListSource(TfrmArchive& archive);

// The main list's "Read": the viewer shows the selected row.
void OpenViewerFromMain(TForm1& main, TfrmView& viewer);

// The archive's "Read" opens the viewer in archive mode; the viewer closes
// with the archive.
void AttachArchiveViewer(TfrmArchive& archive, TfrmView& viewer);

}  // namespace brimwell::ui
