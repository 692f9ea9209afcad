#pragma once

#include "common/DateTime.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace brimwell::cli {

using Json = nlohmann::ordered_json;

// A stored text as a JSON string (JSON needs UTF-8; the engine's text is
// Windows-1252 unless it is already UTF-8).
Json JsonText(std::string_view bytes);

// A field's name as a JSON key: "MessageID" becomes "messageId", "UseTLS"
// "useTls", "CCList" "ccList" (every command's keys are camelCase, an
// abbreviation counting as one word).
std::string CamelCase(std::string_view name);

// The same JSON with every object key made camelCase, for records whose keys
// are field names (never for maps whose keys are data, such as words).
Json CamelKeys(const Json& record);

// A stored date (days since 30 December 1899, local time) in ISO 8601,
// "2026-12-13T09:05:07", printed beside the day number.
std::string IsoDate(DateTime value);

// A size column's text ("12KB") as its number of kilobytes.
int SizeKb(std::string_view sizeText);

// A secret: "***" when one is stored, empty when not.
Json JsonSecret(std::string_view secret);

}  // namespace brimwell::cli
