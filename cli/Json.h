#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace brimwell::cli {

using Json = nlohmann::ordered_json;

// A stored text as a JSON string (JSON needs UTF-8; the engine's text is
// Windows-1252 unless it is already UTF-8).
Json JsonText(std::string_view bytes);

// A secret: "***" when one is stored, empty when not.
Json JsonSecret(std::string_view secret);

}  // namespace brimwell::cli
