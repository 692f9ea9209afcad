/*
 * Marks one block at a time in three layers. Header keywords are made bold. Each FindLinks span
 * then gets the link format over whatever was there. When a check is set, each word from Words
 * that the check refuses gets a red wavy underline, merged into the format the word already has.
 * The spell-check dialog walks the same words through Words.
 */
#include "compose/MessageHighlighter.h"

#include "compose/LinkScan.h"

#include <QTextCharFormat>

namespace brimwell::ui {

namespace {

const QRegularExpression& keywords()
{
    // Built once on first use; \b keeps a keyword from matching inside a longer word, so
    // "ReplyTo:" is not made bold.
    static const QRegularExpression re(QStringLiteral("\\b(From|To|CC|Subject|Date):"));
    return re;
}

// Combining marks count as letters, so a letter followed by an accent mark stays one word.
bool isLetter(QChar c) { return c.isLetter() || c.isMark(); }
bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }
bool gluesWord(QChar c) { return c.isDigit() || c == QLatin1Char('_') || c == QLatin1Char('/') || c == QLatin1Char('\\'); }

}  // namespace

MessageHighlighter::MessageHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void MessageHighlighter::SetSpelling(WordCheck check)
{
    check_ = std::move(check);
    // Reruns highlightBlock over every block, so turning spelling on or off shows at once.
    rehighlight();
}

QList<MessageHighlighter::Span> MessageHighlighter::Words(const QString& text)
{
    const QList<LinkSpan> links = FindLinks(text);
    const int n = static_cast<int>(text.size());
    auto glued = [&](int before, int after) {
        // "report.pdf", "abc123", "a_b", "dir/name": not words to look up.
        if (before >= 0 && (gluesWord(text[before]) || (text[before] == QLatin1Char('.') && before > 0 && isLetter(text[before - 1]))))
            return true;
        // A dot glues only when a letter stands beyond it: in "report.pdf" both "report" and "pdf"
        // are skipped, while "end." before a blank is still checked.
        return after < n && (gluesWord(text[after]) || (text[after] == QLatin1Char('.') && after + 1 < n && isLetter(text[after + 1])));
    };
    QList<Span> words;
    // Links and words both come left to right: one walk over each.
    qsizetype link = 0;
    for (int i = 0; i < n;) {
        if (!isLetter(text[i])) {
            ++i;
            continue;
        }
        const int start = i;
        // An apostrophe joins only when a letter follows it: "don't" is one word, while "dogs'"
        // ends before the apostrophe.
        while (i < n && (isLetter(text[i]) || (isApostrophe(text[i]) && i + 1 < n && isLetter(text[i + 1]))))
            ++i;
        // Drops the links that end at or before the word's start; the one left holds the word only
        // when it starts at or before it.
        while (link < links.size() && links[link].start + links[link].length <= start)
            ++link;
        const bool inLink = link < links.size() && start >= links[link].start;
        if (!inLink && !glued(start - 1, i))
            words.append({start, i - start});
    }
    return words;
}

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
    for (const LinkSpan& span : FindLinks(text))
        setFormat(static_cast<int>(span.start), static_cast<int>(span.length), link);
    if (!check_)
        return;
    for (const Span& word : Words(text)) {
        if (check_(text.mid(word.start, word.length)))
            continue;
        // Keeps a keyword's bold under the line.
        for (int i = word.start; i < word.start + word.length; ++i) {
            // Set one character at a time, because format(i) can differ from character to
            // character inside the word.
            QTextCharFormat f = format(i);
            f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
            f.setUnderlineColor(Qt::red);
            setFormat(i, 1, f);
        }
    }
}

QString MessageHighlighter::LinkAt(const QString& blockText, int position)
{
    for (const LinkSpan& span : FindLinks(blockText))
        if (position >= span.start && position < span.start + span.length)
            return blockText.mid(span.start, span.length);
    return {};
}

}  // namespace brimwell::ui
