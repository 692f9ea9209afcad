// Replies and forwards: the fields and the quoted original come from the
// engine; the window only puts them in place.
#include "compose/TfrmWrite.h"

#include "app/EngineHost.h"
#include "controls/TvxEdit.h"
#include "mail/MailMessage.h"

#include <QDateTime>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace brimwell::ui {

namespace {

QString dateText(DateTime value)
{
    // Zero or a negative value gives an empty text instead of a decoded date.
    if (value <= 0)
        return {};
    const DateTimeParts p = DecodeDateTime(value);
    return QLocale().toString(QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second)),
                              QLocale::ShortFormat);
}

}  // namespace

bool TfrmWrite::ReplyMessage(ReplyMode mode, const TclMailMessage& viewed, const QStringList& attachments)
{
    // Decided before showing. The window comes to the front either way, but while a send runs, or
    // when the current message may not be dropped, it keeps that message and returns false.
    const bool keep = engine_.Sending() || !mayDropMessage();
    show();
    raise();
    activateWindow();
    if (keep)
        return false;
    clearMessage();
    std::vector<std::string> own;
    // The address of each configured account goes to PrepareReply, together with the viewed
    // message and its formatted date.
    for (const TvxMailAccount& account : engine_.config().accounts.Snapshot())
        own.push_back(account.Address);
    const ReplyDraft draft = PrepareReply(viewed, mode, own, dateText(viewed.Date).toStdString());
    edtSubject->setText(QString::fromStdString(draft.Subject));
    edtTo->setPlainText(QString::fromStdString(draft.To));
    QStringList cc;
    for (const std::string& line : draft.Cc)
        cc << QString::fromStdString(line);
    edtCC->setPlainText(cc.join(QLatin1Char('\n')));
    inReplyTo_ = draft.InReplyTo;
    references_ = draft.References;
    // Tab stops are set ten spaces wide before the quote goes in.
    PlusMemo1->setTabStopDistance(PlusMemo1->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 10);
    // The quote is appended after what clearMessage left in the body, with one line break between.
    PlusMemo1->setPlainText(PlusMemo1->toPlainText() + QLatin1Char('\n') + QString::fromStdString(draft.Quote));
    PlusMemo1->moveCursor(QTextCursor::Start);
    if (mode == ReplyMode::Forward) {
        edtTo->setFocus();
        setStatus(QStringLiteral(" Forward message"));
    } else {
        PlusMemo1->setFocus();
        // Only Forward and Reply set a status; any other mode keeps the one already shown.
        if (mode == ReplyMode::Reply)
            setStatus(QStringLiteral(" Reply message"));
    }
    // Whatever the status now reads becomes the idle status.
    idleStatus_ = StatusText();
    // The viewer's files are carried; the folder of the next "Attach" stays.
    const QString attachDir = attachDir_;
    AddAttachments(attachments);
    attachDir_ = attachDir;
    // Cleared after every field and attachment is set, so the filled-in reply itself counts as
    // unchanged.
    modified_ = false;
    return true;
}

}  // namespace brimwell::ui
