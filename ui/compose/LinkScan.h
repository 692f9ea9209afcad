#pragma once

#include <QList>
#include <QStringView>

namespace brimwell::ui {

// Where a link lies in a line of text, in UTF-16 units of the line.
struct LinkSpan {
    qsizetype start = 0, length = 0;
    bool operator==(const LinkSpan&) const = default;
};

// The web and e-mail addresses of one line, left to right, none overlapping:
// - "http://", "https://", "ftp://" or "www." and what follows up to a
//   blank, "<", ">" or a double quote, less the punctuation that ends a
//   sentence or closes a bracket around it (at least one character past the
//   prefix);
// - local@domain.tld (letters, digits and "._%+-" before the "@", labels of
//   letters, digits and "-" after it, at least two), with a "mailto:" before
//   it taken in.
// At each place a web address is tried before a mail address.
//
// The viewer runs this over every line it shows, and a message can hold a
// line of many megabytes (a base64 block without line breaks): each
// character is looked at a bounded number of times, so the time grows with
// the line's length only, whatever the line holds.
QList<LinkSpan> FindLinks(QStringView line);

}  // namespace brimwell::ui
