#include "Commands.h"
#include "Json.h"
#include "Options.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "mail/MailMessage.h"

#include <cstdio>
#include <iostream>

namespace brimwell::cli {

const char* const kParseHelp =
    "usage: brimwell-cli parse FILE\n"
    "\n"
    "Parses a message file (.eml, or one entry of a mailbox) as the program does and\n"
    "prints what it made of it as JSON: the header properties and the tree of bodies.\n"
    "Text is given byte for byte as Windows-1252 characters.\n";

namespace {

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

std::string localTimeText(DateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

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
    j["Date"] = localTimeText(m.Date);
    j["DateValue"] = m.Date;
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
    std::string data;
    try {
        data = ReadFileBytes(options.positional()[0]);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    Lines lines;
    AddTextStr(lines, data);
    TclMailMessage message;
    message.SetMessageSource(lines);
    std::cout << MessageJson(message).dump(2) << "\n";
    return 0;
}

}  // namespace brimwell::cli
