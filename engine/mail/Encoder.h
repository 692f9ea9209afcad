#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimwell {

// With a fixed underlying type, a value from outside (a damaged file, a
// caller's mistake) is a valid value to refuse, not undefined behaviour.
enum TclEncodeMethod : int { cmNone, cmMIMEQuotedPrintable, cmMIMEBase64, cmUUEncode, cm8Bit };

inline constexpr const char* kUnsupportedFormat = "Unsupported format.";
inline constexpr const char* kWrongSymbols = "Wrong symbols in source stream.";

class EclEncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The transfer encodings: base64 and quoted-printable (RFC 2045) and
// uuencoded lines, both ways, and the choice of the encoding some data needs.
// Data is bytes; whole buffers in, whole buffers out.
class TclEncoder {
public:
    int CharsPerLine = 76;
    bool SuppressCrlf = false;  // write no line breaks at all
    std::function<void(std::size_t done, std::size_t total)> OnProgress;

    // cmNone for short-lined ASCII, cmMIMEQuotedPrintable for long lines or
    // some 8-bit bytes, cmMIMEBase64 for control characters or mostly 8-bit.
    static TclEncodeMethod GetNeedEncoding(std::string_view data);

    // cmNone and cm8Bit copy; base64 decoding raises EclEncoderError
    // (kWrongSymbols) on a character outside its alphabet; a method outside
    // the enumeration raises EclEncoderError (kUnsupportedFormat).
    std::string Encode(std::string_view source, TclEncodeMethod method);
    std::string Decode(std::string_view source, TclEncodeMethod method);

    // String mode: quoted-printable writes no soft line breaks, so a header's
    // encoded word stays on one line.
    std::string EncodeString(std::string_view source, TclEncodeMethod method);
    std::string DecodeString(std::string_view source, TclEncodeMethod method)
    {
        return Decode(source, method);
    }

    // The line length actually used for a method.
    int GetCorrectCharsPerLine(TclEncodeMethod method) const;

private:
    std::string encodeBase64(std::string_view in) const;
    std::string encodeQuotedPrintable(std::string_view in) const;
    std::string encodeUU(std::string_view in) const;

    bool stringMode_ = false;
};

// Data that may go unencoded as "7bit" (RFC 2045): ASCII without NUL, CR
// and LF only together as CR LF, no line longer than 998 characters.
bool FitsSevenBit(std::string_view data);

// The decoders on their own, for callers that need no encoder settings.
std::string DecodeBase64(std::string_view in);  // throws EclEncoderError
std::string DecodeQuotedPrintable(std::string_view in);
std::string DecodeUU(std::string_view in);

}  // namespace brimwell
