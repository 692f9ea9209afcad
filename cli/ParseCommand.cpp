/*
 * Implements the parse command and ReadMessageInputs. ReadMessageInputs resolves a FILE or FILE#N
 * argument, splits the file into messages and returns each with its number. RunParse feeds each
 * message to TclMailMessage::SetMessageSource and turns the result into JSON through MessageJson
 * and the recursive bodiesJson. Byte strings go through bytesJson, so each byte becomes one
 * Windows-1252 character. Keys are converted to camelCase only when the result is printed.
 */
#include "Commands.h"
#include "Json.h"
#include "Options.h"

#include "common/FileIo.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "learn/MessageFiles.h"
#include "mail/MailMessage.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace brimwell::cli {

const char* const kParseHelp =
    "usage: brimwell-cli parse FILE | FILE.mbox | FILE.mbox#N\n"
    "\n"
    "Parses a message file (.eml, with or without an envelope \"From \" line), or the\n"
    "messages of an mbox file, or its Nth entry, as the program does and prints what\n"
    "it made of each as JSON: the header properties and the tree of bodies (an array\n"
    "of them for an mbox file of several messages). Text is given byte for byte as\n"
    "Windows-1252 characters.\n"
    "\n"
    "example: brimwell-cli parse 'saved.mbox#2'\n";

namespace {

// Returns the enumerator's own name; a value outside the switch yields an empty string.
const char* encodeMethodName(TclEncodeMethod m)
{
    switch (m) {
    case cmNone: return "cmNone";
    case cmMIMEQuotedPrintable: return "cmMIMEQuotedPrintable";
    case cmMIMEBase64: return "cmMIMEBase64";
    case cmUUEncode: return "cmUUEncode";
    case cm8Bit: return "cm8Bit";
    }
    return "";
}

// Every byte as its Windows-1252 character, so the bytes can be recovered.
Json bytesJson(std::string_view bytes)
{
    return Cp1252ToUtf8(bytes);
}

Json linesJson(const Lines& lines)
{
    Json a = Json::array();
    for (const auto& l : lines)
        a.push_back(bytesJson(l));
    return a;
}

// Walks a body list recursively. Every body gets the common fields, then text, attachment or
// multipart fields according to its dynamic type; a multipart body nests its children under
// "Bodies".
Json bodiesJson(const TclMessageBodies& bodies)
{
    Json a = Json::array();
    for (const auto& body : bodies) {
        Json b;
        b["Class"] = body->ClassName();
        b["ContentType"] = bytesJson(body->ContentType);
        b["Encoding"] = encodeMethodName(body->Encoding);
        b["ContentDisposition"] = bytesJson(body->ContentDisposition);
        if (auto* text = dynamic_cast<const TclTextBody*>(body.get())) {
            b["CharSet"] = bytesJson(text->CharSet);
            std::string joined;
            // Every line gets CRLF, the last one included: lines "a" and "b" become "a\r\nb\r\n".
            for (const auto& line : text->Strings)
                joined += line + "\r\n";
            b["Text"] = bytesJson(joined);
        } else if (auto* attachment = dynamic_cast<const TclAttachmentBody*>(body.get())) {
            b["FileName"] = bytesJson(attachment->FileName);
            b["ContentID"] = bytesJson(attachment->ContentID);
        } else if (auto* multipart = dynamic_cast<const TclMultipartBody*>(body.get())) {
            b["Boundary"] = bytesJson(multipart->Boundary);
            b["Bodies"] = bodiesJson(multipart->Bodies);
        }
        a.push_back(std::move(b));
    }
    return a;
}

}  // namespace

// The #N suffix is split off only when the whole argument is not an existing path and the suffix
// is a positive number of digits only. So "saved.mbox#2" reads entry 2, while an existing file
// named "a#2" is read whole.
std::vector<MessageInput> ReadMessageInputs(const std::string& argument)
{
    std::string file = argument;
    int wanted = 0;
    // The error_code overload keeps exists from throwing; an error counts as not existing.
    std::error_code ec;
    const auto hash = argument.rfind('#');
    if (hash != std::string::npos && !std::filesystem::exists(argument, ec)) {
        const auto n = ParseInt32(argument.substr(hash + 1));
        if (n && *n > 0 && argument.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
            file = argument.substr(0, hash);
            wanted = *n;
        }
    }
    std::string data;
    try {
        data = ReadFileBytes(file);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    std::vector<Lines> messages = SplitMessageFile(data);
    std::vector<MessageInput> inputs;
    if (wanted > 0) {
        if (static_cast<std::size_t>(wanted) > messages.size())
            throw CommandError(file + " holds no message " + std::to_string(wanted) + " (it holds "
                               + std::to_string(messages.size()) + ")");
        // N is 1-based, so entry 2 is messages[1].
        inputs.push_back({file, wanted, std::move(messages[static_cast<std::size_t>(wanted) - 1])});
        return inputs;
    }
    // A single message gets number 0; the messages of a file holding several are numbered 1, 2 and
    // on.
    const bool several = messages.size() > 1;
    for (std::size_t i = 0; i < messages.size(); ++i)
        inputs.push_back({file, several ? static_cast<int>(i) + 1 : 0, std::move(messages[i])});
    return inputs;
}

Json MessageJson(const TclMailMessage& m)
{
    Json j;
    j["From"] = bytesJson(m.From);
    j["ReplyTo"] = bytesJson(m.ReplyTo);
    j["ToList"] = linesJson(m.ToList);
    j["CCList"] = linesJson(m.CCList);
    j["BCCList"] = linesJson(m.BCCList);
    j["Subject"] = bytesJson(m.Subject);
    j["CharSet"] = bytesJson(m.CharSet);
    j["ContentType"] = bytesJson(m.ContentType);
    j["Boundary"] = bytesJson(m.Boundary);
    j["Encoding"] = encodeMethodName(m.Encoding);
    j["Priority"] = PriorityName(m.Priority);
    j["MessageFormat"] = MessageFormatName(m.MessageFormat);
    j["MessageID"] = bytesJson(m.MessageID);
    // The date is given both raw and as IsoDate text.
    j["Date"] = m.Date;
    j["DateIso"] = IsoDate(m.Date);
    j["ExtraFields"] = linesJson(m.ExtraFields);
    j["Bodies"] = bodiesJson(m.Bodies);
    return j;
}

int RunParse(const Args& args)
{
    Options options(args, {});
    if (options.has("help")) {
        std::cout << kParseHelp;
        return 0;
    }
    options.expectPositional(1, 1);
    const std::vector<MessageInput> inputs = ReadMessageInputs(options.positional()[0]);
    Json all = Json::array();
    for (const MessageInput& in : inputs) {
        TclMailMessage message;
        message.SetMessageSource(in.lines);
        all.push_back(MessageJson(message));
    }
    // One message prints as a single object, several as an array; CamelKeys renames the keys at
    // the end.
    std::cout << CamelKeys(all.size() == 1 ? all[0] : all).dump(2) << "\n";
    return 0;
}

}  // namespace brimwell::cli
