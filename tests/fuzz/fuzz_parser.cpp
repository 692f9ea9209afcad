// The MIME parser: any bytes parse without a crash, a hang or a leak, and
// what was parsed can be written out again.
#include "mail/MailMessage.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    Lines lines;
    AddTextStr(lines, {reinterpret_cast<const char*>(data), size});
    TclMailMessage message;
    std::string sink;
    message.OnGetDataStream = [&](TclMessageBody&, const std::string&) {
        return std::make_unique<StringDataStream>(sink);
    };
    message.SetMessageSource(lines);
    message.OnGetDataSourceStream = [](TclMessageBody&, const std::string&) {
        return std::optional<std::string>("x");
    };
    message.Changed();
    TclMailMessage again;
    again.SetMessageSource(message.MessageSource());
    return 0;
}
