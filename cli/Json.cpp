#include "Json.h"

#include "common/Text.h"

namespace brimwell::cli {

Json JsonText(std::string_view bytes)
{
    return DisplayText(bytes);
}

Json JsonSecret(std::string_view secret)
{
    return secret.empty() ? "" : "***";
}

}  // namespace brimwell::cli
