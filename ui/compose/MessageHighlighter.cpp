#include "compose/MessageHighlighter.h"

#include <QTextCharFormat>

namespace brimwell::ui {

namespace {

const QRegularExpression& keywords()
{
    static const QRegularExpression re(QStringLiteral("\\b(From|To|CC|Subject|Date):"));
    return re;
}

const QRegularExpression& links()
{
    static const QRegularExpression re(
        QStringLiteral("(?:(?:https?|ftp)://|www\\.)[^\\s<>\"]+[^\\s<>\".,;:!?)\\]']"
                       "|(?:mailto:)?[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+"));
    return re;
}

}  // namespace

MessageHighlighter::MessageHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void MessageHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (auto it = keywords().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), bold);
    }
    QTextCharFormat link;
    link.setForeground(Qt::blue);
    link.setFontUnderline(true);
    for (auto it = links().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), link);
    }
}

QString MessageHighlighter::LinkAt(const QString& blockText, int position)
{
    for (auto it = links().globalMatch(blockText); it.hasNext();) {
        const auto m = it.next();
        if (position >= m.capturedStart() && position < m.capturedEnd())
            return m.captured();
    }
    return {};
}

}  // namespace brimwell::ui
