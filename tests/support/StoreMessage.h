#pragma once

// A message put into an engine's archive and list as a check leaves it:
// appended to the mailbox, with its index entry, and listed as a row.

#include "support/EngineAccess.h"

#include "common/DateTime.h"
#include "mail/HeaderLines.h"
#include "store/Archive.h"

#include <string>

namespace brimwell::test {

struct StoredRow {
    std::string id;
    std::string account = "Home";
    int statusCode = 0;
    std::string subject, from;  // the row's columns (the id and the sender when empty)
};

inline void StoreMessage(Engine& engine, const StoredRow& r, const std::string& text)
{
    Lines lines;
    AddTextStr(lines, text);
    TvxMailMessages& index = EngineTestAccess::Index(engine);
    const MailboxSpan span = AppendArchiveEntry(engine.Archive(), index, "sender@example.org", lines, NowDateTime());
    index.ResetWorkingMessage();
    index.Working.MessageID = r.id;
    index.Working.Account = r.account;
    index.Working.Offset = span.Offset;
    index.Working.Length = span.Length;
    index.Working.StatusCode = r.statusCode;
    index.Working.Status = r.statusCode & 1 ? "_Junk" : "_Clean";
    index.AddWorkingMessage();
    MessageRow row;
    row.StatusCode = r.statusCode;
    row.Subject = r.subject.empty() ? r.id : r.subject;
    row.From = row.FullFrom = r.from.empty() ? "sender@example.org" : r.from;
    row.Account = r.account;
    row.MessageID = r.id;
    EngineTestAccess::AddRow(engine, row);
}

}  // namespace brimwell::test
