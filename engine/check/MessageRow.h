#pragma once

#include "common/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brimwell {

// One row of the main message list: a message as it lies on a server.
struct MessageRow {
    std::int32_t StatusCode = 0;  // as in the index: odd is junk, 2 and 3 read
    std::string Subject;
    std::string From;      // the sender's display name, or the whole From value
    std::string Date;      // short date
    std::string Size;      // "nKB"
    std::string Account;   // the account's Name
    std::string MessageID; // the POP3 unique id
    std::string FullFrom;  // the whole From value
    std::uint64_t Serial = 0;  // tells rows apart while rows come and go
    std::optional<double> Learned;  // the learnt junk probability, when that stage ran
    DateTime DateValue = 0;  // the message's date, as the short date shows it
    // The classifier's verdict: its score and the step that decided (empty
    // until the message is classified).
    int Score = 0;
    std::string Step;
    bool ClassifiedJunk = false;  // the verdict, whatever the status now says
    // The status is not the classifier's: stored earlier, or set by the user.
    // Classifying again leaves such a row as it is.
    bool StatusKept = false;
    std::string Why;  // what decided, in words for a window (UTF-8)
    // Why the last deletion left this message on its server (not stored
    // yet, kept only in the index, refused by the server); empty otherwise.
    std::string NotDeleted;

    bool IsJunk() const { return (StatusCode & 1) != 0; }
};

}  // namespace brimwell
