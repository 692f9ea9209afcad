/*
 * Underlines web and mail addresses in blue in each text block Qt hands to the highlighter, using
 * one case-insensitive pattern built once.
 */
#include "config/AddressHighlighter.h"

#include <QTextCharFormat>

namespace brimwell::ui {

AddressHighlighter::AddressHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      address_(QStringLiteral(R"((?:(?:https?|ftp)://|www\.)[^\s<>"]+|[\w.+-]+@[\w-]+(?:\.[\w-]+)+)"),
               QRegularExpression::CaseInsensitiveOption)
{
}

void AddressHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat link;
    link.setForeground(Qt::blue);
    link.setFontUnderline(true);
    for (auto it = address_.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), link);
    }
}

}  // namespace brimwell::ui
