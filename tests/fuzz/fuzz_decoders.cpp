// The decoders of header and body text: the first byte picks one, the rest
// is its input. None may crash or hang; base64 may only refuse its input.
#include "mail/Addresses.h"
#include "mail/EncodedWords.h"
#include "mail/Encoder.h"
#include "mail/HeaderLines.h"
#include "mail/MailTime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    if (size == 0)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
    case 0:
        try {
            DecodeBase64(in);
        } catch (const EclEncoderError&) {
        }
        break;
    case 1: DecodeQuotedPrintable(in); break;
    case 2: DecodeUU(in); break;
    case 3: DecodeField(in, "koi8-r"); break;
    case 4:
        try {
            MailTimeToDateTime(in);
        } catch (const EclDateError&) {
        }
        break;
    case 5: GetHeaderFieldValueItem(in, "boundary="); break;
    case 6: StringToEmailList(in); DecodeEmail(in, "iso-8859-1"); break;
    case 7: {
        // What the encoders write, the decoders read back (quoted-printable
        // drops a CR that ends the data, as lines cannot end in one).
        TclEncoder encoder;
        const bool endsInCr = !in.empty() && in.back() == '\r';
        if (!endsInCr && DecodeQuotedPrintable(encoder.Encode(in, cmMIMEQuotedPrintable)) != in)
            __builtin_trap();
        if (DecodeBase64(encoder.Encode(in, cmMIMEBase64)) != in)
            __builtin_trap();
        if (DecodeUU(encoder.Encode(in, cmUUEncode)) != in)
            __builtin_trap();
        break;
    }
    }
    return 0;
}
