#include "compose/LinkScan.h"

#include <algorithm>
#include <array>

namespace brimwell::ui {

namespace {

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// May stand in a web address.
bool urlChar(QChar c)
{
    return !c.isSpace() && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('"');
}

// Ends a sentence or closes a bracket: not the last character of an address.
bool trailingPunctuation(QChar c)
{
    return QStringView(u".,;:!?)]'").contains(c);
}

bool localChar(QChar c)
{
    return isAsciiAlnum(c) || QStringView(u"._%+-").contains(c);
}

bool domainChar(QChar c) { return isAsciiAlnum(c) || c == QLatin1Char('-'); }

// The length of the web address starting at `at`, or 0.
qsizetype webAddressAt(QStringView s, qsizetype at)
{
    static constexpr std::array<QStringView, 4> kPrefixes = {u"http://", u"https://", u"ftp://", u"www."};
    const char16_t lead = s[at].unicode();
    if (lead != 'h' && lead != 'f' && lead != 'w')
        return 0;
    const QStringView rest = s.mid(at);
    qsizetype prefix = 0;
    for (const QStringView p : kPrefixes)
        if (rest.startsWith(p)) {
            prefix = p.size();
            break;
        }
    if (prefix == 0)
        return 0;
    // The longest run of address characters whose last one is no
    // punctuation, one character past the prefix at least. A run with none
    // holds no prefix either (each prefix has a letter past its first
    // character), so no later place scans it again.
    const qsizetype first = at + prefix;
    qsizetype last = -1;
    for (qsizetype i = first; i < s.size() && urlChar(s[i]); ++i)
        if (i > first && !trailingPunctuation(s[i]))
            last = i;
    return last < 0 ? 0 : last + 1 - at;
}

bool startsMailto(QStringView s, qsizetype at)
{
    return s[at] == QLatin1Char('m') && s.mid(at).startsWith(u"mailto:");
}

// The length of the mail address starting at `at`, or 0. `localEnd` gets
// where the local part that starts there ends: when this address fails, no
// other starts before that place, since every place inside the same run of
// local-part characters comes to the same "@" (or to none) - except a
// "mailto:" inside the run, whose colon starts a run of its own.
qsizetype mailAddressAt(QStringView s, qsizetype at, qsizetype& localEnd)
{
    const qsizetype n = s.size();
    qsizetype local = at;
    if (startsMailto(s, at))
        local += 7;
    qsizetype e = local;
    while (e < n && localChar(s[e]))
        ++e;
    localEnd = std::max({localEnd, e, at + 1});
    if (e == local || e >= n || s[e] != QLatin1Char('@'))
        return 0;
    qsizetype d = e + 1;
    while (d < n && domainChar(s[d]))
        ++d;
    if (d == e + 1)
        return 0;
    int labels = 0;
    while (d + 1 < n && s[d] == QLatin1Char('.') && domainChar(s[d + 1])) {
        d += 2;
        while (d < n && domainChar(s[d]))
            ++d;
        ++labels;
    }
    return labels == 0 ? 0 : d - at;
}

}  // namespace

QList<LinkSpan> FindLinks(QStringView line)
{
    QList<LinkSpan> links;
    qsizetype noMailBefore = 0;
    for (qsizetype at = 0; at < line.size();) {
        qsizetype length = webAddressAt(line, at);
        if (length == 0 && (at >= noMailBefore || startsMailto(line, at)))
            length = mailAddressAt(line, at, noMailBefore);
        if (length > 0) {
            links.append({at, length});
            at += length;
        } else {
            ++at;
        }
    }
    return links;
}

}  // namespace brimwell::ui
