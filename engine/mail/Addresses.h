#pragma once

#include "mail/Encoder.h"

#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// Splits "Name <address>" (or "address (Name)") into its parts. Both outputs
// start as the whole source; the result says whether an address was found.
bool GetEmailAddressParts(std::string_view source, std::string& name, std::string& email);
// "address", or the quoted-as-needed name, a blank and "<address>".
std::string GetCompleteEmailAddress(std::string_view name, std::string_view email);

// Cuts at "," or ";" outside quotes; pieces trimmed, empty ones dropped.
std::vector<std::string> StringToEmailList(std::string_view text);
std::string EmailListToString(const std::vector<std::string>& list);

// Escapes quotes, parentheses and backslashes and quotes the name when
// needed (also when it holds a blank); GetDenormName undoes the escapes and
// turns unescaped double quotes into blanks.
std::string GetNormName(std::string_view name);
std::string GetDenormName(std::string_view name);

// An address with its display name decoded (or encoded) as header text.
std::string DecodeEmail(std::string_view text, std::string_view charSet);
std::string EncodeEmail(std::string_view text, std::string_view charSet, TclEncodeMethod method,
                        int charsPerLine);

// A file name made safe: every character Windows forbids in names (and NUL)
// becomes the replacement, one trailing blank or full stop is removed, and
// an empty result becomes "_".
std::string NormalizeWin32Path(std::string_view name, std::string_view replacement);

}  // namespace brimwell
