// The viewer's commands: navigation, junk, delete, the header panel's menus,
// the attachments and printing.
#include "view/TfrmView.h"

#include "app/EngineHost.h"

#include "app/ScreenText.h"
#include "check/Engine.h"
#include "compose/TfrmWrite.h"
#include "contacts/TfrmContact.h"
#include "controls/TvxEdit.h"
#include "dialogs/TfrmTextEdit.h"
#include "mail/Addresses.h"
#include "view/DesktopOpener.h"
#include "view/HtmlBrowser.h"
#include "view/TvxMailPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>

#include <cerrno>
#include <cstring>
#include <set>

namespace brimwell::ui {

namespace {

QAction* boldTitle(QMenu* menu)
{
    QAction* title = menu->addAction(QString());
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    menu->addSeparator();
    return title;
}

// Name and address split from an entry's text, or the whole text twice.
std::pair<QString, QString> splitAddress(const QString& text)
{
    std::string name, email;
    if (GetEmailAddressParts(FromScreen(text), name, email))
        return {ToScreen(name).trimmed(), ToScreen(email).trimmed()};
    return {text.trimmed(), text.trimmed()};
}

}  // namespace

void TfrmView::buildMenus()
{
    pumAttachment = new QMenu(this);
    pumAttachment->setObjectName(QStringLiteral("pumAttachment"));
    attachmentTitle_ = boldTitle(pumAttachment);
    pumAttachment->addAction(QStringLiteral("Open Selected File"), this, &TfrmView::OpenSelectedFileClick);
    pumAttachment->addAction(QStringLiteral("Save Selected File"), this, &TfrmView::SaveSelectedFileClick);
    pumAttachment->addAction(QStringLiteral("Save All Files"), this, &TfrmView::SaveAllFilesClick);

    EmailAddrPopup = new QMenu(this);
    EmailAddrPopup->setObjectName(QStringLiteral("EmailAddrPopup"));
    addressTitle_ = boldTitle(EmailAddrPopup);
    EmailAddrPopup->addAction(QStringLiteral("Add To Address Book..."), this, &TfrmView::AddToAddressBookClick);
    EmailAddrPopup->addAction(QStringLiteral("Send New Message To..."), this, &TfrmView::SendNewMessageToClick);
    EmailAddrPopup->addSeparator();
    EmailAddrPopup->addAction(QStringLiteral("Add To White List"), this, [this] { AddToListClick(int(ListKind::White)); });
    EmailAddrPopup->addAction(QStringLiteral("Add To Domain List"), this,
                              [this] { AddToListClick(int(ListKind::Domain)); });
    EmailAddrPopup->addAction(QStringLiteral("Add To Black List"), this, [this] { AddToListClick(int(ListKind::Black)); });
}

// A button released over an entry of the header panel.
void TfrmView::panelReleased(Qt::MouseButton button, const QPoint& globalPos)
{
    const int hot = vxMailPanel1->HotIndex();
    if (!vxMailPanel1->Hovering() || hot < 0 || std::size_t(hot) >= vxMailPanel1->Items.size())
        return;
    const TAddrItem item = vxMailPanel1->Items[std::size_t(hot)];
    int occurrence = 0;
    for (int i = 0; i < hot; ++i) {
        const TAddrItem& before = vxMailPanel1->Items[std::size_t(i)];
        occurrence += before.Kind == item.Kind && before.Text == item.Text;
    }
    SetClickedText(item.Text, occurrence);
    const bool attachment = item.Kind == TAddrItem::Attach;
    if (button == Qt::RightButton && attachment) {
        attachmentTitle_->setText(clickedText_);
        pumAttachment->popup(globalPos);
    } else if (button == Qt::RightButton) {
        addressTitle_->setText(splitAddress(clickedText_).first);
        EmailAddrPopup->popup(globalPos);
    } else if (button == Qt::LeftButton && attachment) {
        OpenSelectedFileClick();
    } else if (button == Qt::LeftButton) {
        SendNewMessageToClick();
    }
    vxMailPanel1->ForgetHot();
}

// ---------------------------------------------------------------- navigation

void TfrmView::TBPreviousClick()
{
    if (engine_.Busy() || !source_ || !source_->RequireSelection(QStringLiteral("View Message")))
        return;
    const int row = source_->Current();
    if (row <= 0) {
        QApplication::beep();
        return;
    }
    source_->Select(row - 1);
    Open(source_, row - 1);
}

void TfrmView::TBNextClick()
{
    if (engine_.Busy() || !source_ || !source_->RequireSelection(QStringLiteral("View Message")))
        return;
    const int row = source_->Current();
    if (row < 0 || row >= source_->Count() - 1) {
        QApplication::beep();
        return;
    }
    source_->Select(row + 1);
    Open(source_, row + 1);
}

void TfrmView::TBJunkClick()
{
    if (!source_)
        return;
    source_->ToggleJunk();
    updateStatusBar();
}

void TfrmView::TBDeleteClick()
{
    if (!source_ || messageId_.empty() || engine_.Busy())
        return;
    const std::shared_ptr<ViewSource> source = source_;  // Open may replace it
    const std::string id = messageId_;
    int position = source->RowOf(id);
    engine_.Post([id](Engine& e) { e.MarkArchiveDeleted({id}); });
    if (source->IsArchive()) {
        source->Refill();
        showAfterDeletion(source, position);
        return;
    }
    if (position < 0) {
        showAfterDeletion(source, position);
        return;
    }
    // The row leaves the main list once its server confirmed the deletion;
    // the viewer then shows the row that took its place.
    const std::string refused = engine_.Start(
        Operation::ServerDelete,
        [account = source->Account(position), id](Engine& e, Engine::Ticket t) {
            e.DeleteOnServer(account, id, std::move(t));
        },
        [this, source, position] {
            if (source_ == source && isVisible())
                showAfterDeletion(source, position);
        });
    if (!refused.empty())
        setStatus(QStringLiteral(" ") + ToScreen(refused));
}

void TfrmView::showAfterDeletion(const std::shared_ptr<ViewSource>& source, int position)
{
    if (source->Count() == 0) {
        close();
        return;
    }
    if (position < 0)
        position = 0;
    const int row = std::min(position, source->Count() - 1);
    source->Select(row);
    Open(source, row);
    engine_.Post([](Engine& e) { e.UpdateStatistics(); });
}

// ---------------------------------------------------------------- addresses

void TfrmView::TBWriteClick()
{
    if (write_)
        write_->NewMessage();
}

void TfrmView::ReplyClick(ReplyMode mode)
{
    // Nothing to answer while the message is still being fetched, or after
    // one that could not be shown.
    if (!write_ || !view_ || view_->Empty() || messageId_.empty())
        return;
    QStringList files;
    for (const AttachmentRecord& r : view_->Attachments())
        files << QString::fromStdString(r.FilePath.string());
    write_->ReplyMessage(mode, view_->Message(), files);
}

void TfrmView::SendNewMessageToClick()
{
    if (write_)
        write_->NewMessage(clickedText_.trimmed());
}

void TfrmView::AddToAddressBookClick()
{
    if (!write_)
        return;
    const auto [name, email] = splitAddress(clickedText_);
    TfrmContact* contact = write_->frmContact;
    contact->show();  // empties the fields
    contact->vxEdits[3]->setText(name);   // display name
    contact->vxEdits[5]->setText(email);  // e-mail
    contact->raise();
    contact->activateWindow();
}

// The clicked address offered as a list entry; when the user saves a new
// entry, only the shown message changes status, not the sender's others.
void TfrmView::AddToListClick(int kindNumber)
{
    const auto kind = ListKind(kindNumber);
    struct Texts {
        const char *title, *done, *caption;
    };
    const Texts texts = kind == ListKind::White
                            ? Texts{"White List", "Address added to White List successfully.", "Add to White List"}
                        : kind == ListKind::Domain
                            ? Texts{"Domain List", "Domain added to Domain List successfully.", "Add to Domain List"}
                            : Texts{"Black List", "Address added to Black List successfully.", "Add to Black List"};
    const std::string id = messageId_;
    const auto entry = textEdit_->Edit(QString::fromLatin1(texts.title),
                                       ToScreen(SuggestListEntry(kind, FromScreen(clickedText_))));
    if (!entry)
        return;
    const bool junk = kind == ListKind::Black;
    // The entry is checked and stored on the engine's thread; the message's
    // status follows only when it was.
    engine_.Run<bool>(
        [kind, id, junk, text = FromScreen(entry->toLower())](Engine& e) {
            if (!e.AddListEntry(kind, text))
                return false;
            e.SetIndexStatus(id, junk);
            e.RefreshListStatus();
            e.UpdateStatistics();
            return true;
        },
        [this, id, junk, texts](bool added) {
            if (!added)
                return;
            if (source_ && source_->IsArchive())
                source_->SetStatus(id, junk);
            updateStatusBar();
            QMessageBox::information(this, QString::fromLatin1(texts.caption), QString::fromLatin1(texts.done));
        });
}

// ---------------------------------------------------------------- attachments

// The record of the clicked entry: the panel lists the top-level
// attachments by name, so the n-th entry of a name is the n-th record of it.
std::optional<AttachmentRecord> TfrmView::clickedAttachment() const
{
    int occurrence = clickedOccurrence_;
    for (const AttachmentRecord& r : Attachments())
        if (ToScreen(r.Name) == clickedText_ && occurrence-- == 0)
            return r;
    return std::nullopt;
}

// The attachment opens in the program the desktop has for its type. When
// there is none the user hears so and may keep the file instead. (The
// pointer used to be moved a little after opening so that the panel would
// see it move and drop its hover mark; the panel is told directly now.)
void TfrmView::OpenSelectedFileClick()
{
    vxMailPanel1->ForgetHot();
    const std::optional<AttachmentRecord> record = clickedAttachment();
    if (!record)
        return;
    const QString path = QString::fromStdString(record->FilePath.string());
    if (const auto program = DesktopProgramFor(path); program && StartDesktopProgram(*program))
        return;
    const QString type = QMimeDatabase().mimeTypeForFile(path).comment();
    const QString text = QStringLiteral("No program on this computer opens \"%1\" (%2).\nDo you want to save it?")
                             .arg(QString::fromStdString(record->FilePath.filename().string()), type);
    if (QMessageBox::question(this, QStringLiteral("Open Selected File"), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        saveAttachment(*record);
}

QString TfrmView::SaveFolder() const
{
    if (!saveFolder_.isEmpty() && QFileInfo(saveFolder_).isDir())
        return saveFolder_;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

void TfrmView::SaveSelectedFileClick()
{
    if (const std::optional<AttachmentRecord> record = clickedAttachment())
        saveAttachment(*record);
}

void TfrmView::saveAttachment(const AttachmentRecord& record)
{
    const QString proposed = QDir(SaveFolder()).filePath(QString::fromStdString(AttachmentFileName(record.Name)));
    // The dialog asks before replacing a file the user chose.
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), proposed, QStringLiteral("All files (*)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo target(chosen);
    saveFolder_ = target.absolutePath();
    QString failure;
    try {
        const TempFolder folder(target.absolutePath().toStdString(), FolderUse::UserChosen);
        if (!folder.CopyIn(record.FilePath, target.fileName().toStdString(), true))
            failure = chosen + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Save File"), QStringLiteral("The file was not saved.\n") + failure);
        return;
    }
    QMessageBox::information(this, QStringLiteral("Save File"), QStringLiteral("File saved successfully."));
}

void TfrmView::SaveAllFilesClick()
{
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder in which to save files"),
                                                          SaveFolder(), QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        SaveAllFilesTo(dir);
}

namespace {

enum class Existing { Replace, KeepBoth, Skip };

// A file of that name is the user's: replaced only when the user says so.
Existing askAboutExisting(QWidget* parent, const QString& name, const QString& dir)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Save All Files"),
                    QStringLiteral("\"%1\" already exists in %2.\nDo you want to replace it?").arg(name, dir),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Replace"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Keep Both"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Skip"));
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Existing::Replace;
    case QMessageBox::No: return Existing::KeepBoth;
    default: return Existing::Skip;
    }
}

}  // namespace

// Each attachment under its own safe name (alike names numbered, in the
// order of the message); a name the folder already holds is put to the
// user. Every failure is reported, with the system's reason.
void TfrmView::SaveAllFilesTo(const QString& dir)
{
    saveFolder_ = dir;
    std::optional<TempFolder> folder;
    try {
        folder.emplace(dir.toStdString(), FolderUse::UserChosen);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Save All Files"),
                              QStringLiteral("The files were not saved.\n") + QString::fromLocal8Bit(e.what()));
        return;
    }
    std::set<std::string> given;
    const auto givenBefore = [&given](const std::string& name) { return given.contains(name); };
    const auto taken = [&](const std::string& name) { return given.contains(name) || folder->Exists(name); };
    QStringList failures;
    for (const AttachmentRecord& record : Attachments()) {
        // The name this attachment has among the message's: the next one
        // named alike takes the next number, whatever becomes of this one.
        const std::string own = AttachmentFileName(record.Name, givenBefore);
        given.insert(own);
        std::string name = own;
        bool replace = false;
        if (folder->Exists(own)) {
            switch (askAboutExisting(this, QString::fromStdString(own), dir)) {
            case Existing::Replace: replace = true; break;
            case Existing::KeepBoth: name = AttachmentFileName(record.Name, taken); break;
            case Existing::Skip: continue;
            }
        }
        given.insert(name);
        if (!folder->CopyIn(record.FilePath, name, replace))
            failures << QString::fromStdString(name) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!failures.isEmpty())
        QMessageBox::critical(this, QStringLiteral("Save All Files"),
                              QStringLiteral("These files were not saved in %1:\n").arg(dir) + failures.join(QLatin1Char('\n')));
    else
        QMessageBox::information(this, QStringLiteral("Save All Files"), QStringLiteral("Files saved successfully."));
}

// ---------------------------------------------------------------- printing

void TfrmView::TBPrintClick()
{
    const bool html = mode_ == ViewMode::Html && WebBrowser1->isVisibleTo(this);
    printDocument(html ? *WebBrowser1->document() : *memoView->document());
}

// The shown text, with the subject at the top of every page and the date
// at its foot.
void TfrmView::printDocument(const QTextDocument& source)
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<QTextDocument> doc(source.clone());
    QPainter p(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double dpi = printer.resolution();
    const double band = dpi * 0.5;
    const QRectF body(page.left(), page.top() + band, page.width(), page.height() - 2 * band);
    doc->documentLayout()->setPaintDevice(&printer);
    doc->setPageSize(body.size());
    const QString header = vxMailPanel1->SubjectText;
    const QString footer = QLocale(QLocale::English).toString(vxMailPanel1->Date(), QStringLiteral("MMMM d, yyyy hh:mm AP"));
    const int pages = std::max(1, doc->pageCount());
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        p.drawText(QRectF(page.left(), page.top(), page.width(), band), Qt::AlignLeft | Qt::AlignVCenter, header);
        p.drawText(QRectF(page.left(), page.bottom() - band, page.width(), band), Qt::AlignLeft | Qt::AlignVCenter,
                   footer);
        p.save();
        p.translate(body.left(), body.top() - i * body.height());
        doc->drawContents(&p, QRectF(0, i * body.height(), body.width(), body.height()));
        p.restore();
    }
}

}  // namespace brimwell::ui
