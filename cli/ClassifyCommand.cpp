#include "Commands.h"
#include "Context.h"
#include "Json.h"
#include "Options.h"

#include "common/FileIo.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "junk/Classifier.h"
#include "junk/Pattern.h"
#include "learn/Learner.h"
#include "mail/MailMessage.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace brimwell::cli {

const char* const kClassifyHelp =
    "usage: brimwell-cli classify [--level 0-4] [--explain] [--json] [--account NAME]\n"
    "                             [--data-dir DIR] FILE...\n"
    "\n"
    "Classifies message files (.eml, or mbox files holding several messages) with the\n"
    "lists, filters and accounts of the data folder, and prints one line per message:\n"
    "the verdict, the score, the step that decided and the file. When the learning\n"
    "stage ran (see 'brimwell-cli learn'), its junk probability follows the step.\n"
    "\n"
    "  --level N       junk level: 0 none, 1 low, 2 medium, 3 high, 4 safe lists only\n"
    "                  (default: the one in the settings)\n"
    "  --explain       also say what fired and where the points came from\n"
    "  --json          one JSON object per line and message\n"
    "  --account NAME  classify as if fetched for that account (its name and address\n"
    "                  take part in the personal-name test)\n";

namespace {

// The messages of a file: an mbox file (its first line an envelope "From "
// line) holds one message after each such line that follows a blank line or
// starts the file; any other file is one message. Envelope lines are not
// part of a message, as a POP3 server would not send them.
std::vector<Lines> splitMessages(const std::string& data)
{
    Lines lines;
    AddTextStr(lines, data);
    std::vector<Lines> messages;
    if (lines.empty() || lines[0].rfind("From ", 0) != 0) {
        messages.push_back(std::move(lines));
        return messages;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool envelope = lines[i].rfind("From ", 0) == 0 && (i == 0 || lines[i - 1].empty());
        if (envelope) {
            if (!messages.empty() && !messages.back().empty() && messages.back().back().empty())
                messages.back().pop_back();  // the blank line before the next envelope
            messages.emplace_back();
            continue;
        }
        messages.back().push_back(std::move(lines[i]));
    }
    return messages;
}

std::string pointsText(const Verdict& v)
{
    std::string text;
    for (const auto& [step, points] : v.points)
        text += (text.empty() ? "" : ", ") + step + " +" + std::to_string(points);
    return text;
}

// The learnt probability with enough digits to tell 0.99 from 0.9999.
std::string learnedText(double p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", p);
    return text;
}

}  // namespace

int RunClassify(const Args& args)
{
    Options options(args, {{"level", true}, {"explain", false}, {"json", false}, {"account", true}});
    if (options.has("help")) {
        std::cout << kClassifyHelp;
        return 0;
    }
    if (options.positional().empty())
        throw UsageError("no message file given");
    const Context ctx = LoadContext(options);
    ClassifierInput input{ctx.lists, ctx.config.filters, ctx.config.accounts, ctx.config.settings.JunkLevel, {}, {}};
    if (auto level = options.value("level")) {
        const auto n = ParseInt32(*level);
        if (!n || *n < 0 || *n > 4)
            throw UsageError("--level takes 0 to 4");
        input.junkLevel = *n;
    }
    if (auto name = options.value("account")) {
        const int at = ctx.config.accounts.IndexOf(StoredText(*name));
        if (at < 0)
            throw UsageError("no account named '" + *name + "'");
        input.currentAccountName = ctx.config.accounts.At(at).YourName;
        input.currentAccountAddress = ctx.config.accounts.At(at).Address;
    }
    // The learning stage takes part once something was learnt; classifying
    // never creates its store.
    std::unique_ptr<Learner> learner;
    if (std::filesystem::exists(ctx.dataDir / kLearnFolder)) {
        std::string notice;
        try {
            learner = Learner::Open(ctx.dataDir, notice);
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        if (!notice.empty())
            std::cerr << "brimwell-cli: " << notice << "\n";
        input.learned = learner.get();
    }
    const bool json = options.has("json"), explain = options.has("explain");
    for (const auto& file : options.positional()) {
        std::string data;
        try {
            data = ReadFileBytes(file);
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        const auto messages = splitMessages(data);
        for (std::size_t n = 0; n < messages.size(); ++n) {
            TclMailMessage message;
            message.SetMessageSource(messages[n]);
            Verdict v;
            try {
                v = Classify(message, input);
            } catch (const PatternError& e) {
                throw CommandError(e.what());
            } catch (const LearnError& e) {
                throw CommandError(e.what());
            }
            const std::string where = messages.size() > 1 ? file + "#" + std::to_string(n + 1) : file;
            if (json) {
                Json j{{"file", file}};
                if (messages.size() > 1)
                    j["message"] = n + 1;
                j["verdict"] = v.junk ? "junk" : "clean";
                j["score"] = v.score;
                j["step"] = v.step;
                if (v.learned)
                    j["learned"] = *v.learned;
                if (explain) {
                    j["detail"] = JsonText(v.detail);
                    Json points = Json::object();
                    for (const auto& [step, p] : v.points)
                        points[step] = points.value(step, 0) + p;
                    j["points"] = points;
                }
                std::cout << j.dump() << "\n";
                continue;
            }
            std::cout << (v.junk ? "junk " : "clean") << "  " << v.score << "  " << v.step;
            if (v.learned)
                std::cout << " " << learnedText(*v.learned);
            std::cout << "  " << where;
            if (explain) {
                if (!v.detail.empty())
                    std::cout << "  [" << DisplayText(v.detail) << "]";
                if (!v.points.empty())
                    std::cout << "  (" << pointsText(v) << ")";
            }
            std::cout << "\n";
        }
    }
    return 0;
}

}  // namespace brimwell::cli
