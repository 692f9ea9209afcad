/*
 * Classifies message files offline with the data folder's lists, filters, accounts and settings,
 * and prints one verdict per message. A ClassifierInput is built once from the loaded context,
 * adjusted by --level and --account, and given the learning store when one exists. Each argument
 * is then expanded into messages, and each message is classified and printed as a text line or a
 * JSON line. A file that cannot be read is reported and skipped, which later gives exit 1. A
 * pattern or learning error stops the whole command.
 */
#include "Commands.h"
#include "Table.h"
#include "Context.h"
#include "Json.h"
#include "Options.h"

#include "common/FileIo.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "junk/Classifier.h"
#include "junk/Explanation.h"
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
    "Classifies message files (.eml, with or without an envelope \"From \" line), mbox\n"
    "files (every message of them) or one entry of an mbox file (FILE#N) with the\n"
    "lists, filters and accounts of the data folder, and prints one line per message:\n"
    "the verdict, the score, the step that decided and the file. When the learning\n"
    "stage ran (see 'brimwell-cli learn'), its junk probability follows the step.\n"
    "A file that cannot be read is reported and the rest are classified (exit 1).\n"
    "\n"
    "  --level N       junk level: 0 none, 1 low, 2 medium, 3 high, 4 safe lists only\n"
    "                  (default: the one in the settings)\n"
    "  --explain       also say what fired, the text it found, and where the points\n"
    "                  came from (the junk words counted, with their counts)\n"
    "  --json          one JSON object per line and message\n"
    "  --account NAME  classify as if fetched for that account (its name and address\n"
    "                  take part in the personal-name test)\n"
    "\n"
    "example: brimwell-cli classify --explain saved.eml inbox.mbox#3\n";

namespace {

// The learnt probability with enough digits to tell 0.99 from 0.9999.
std::string learnedText(double p)
{
    // "%.4f" turns 0.99 into "0.9900" and 0.9999 into "0.9999"; 32 bytes is more than a
    // probability between 0 and 1 needs.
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
    // The junk level comes from the settings unless --level overrides it; the account name and
    // address stay empty unless --account is given.
    ClassifierInput input{ctx.lists, ctx.config.filters, ctx.config.accounts, ctx.config.settings.JunkLevel, {}, {}};
    if (auto level = options.value("level")) {
        const auto n = ParseInt32(*level);
        if (!n || *n < 0 || *n > 4)
            throw UsageError("--level takes 0 to 4");
        input.junkLevel = *n;
    }
    if (auto name = options.value("account")) {
        // The name is converted with StoredText before the lookup; IndexOf returns a negative
        // value when no account has that name.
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
            // Open can leave a notice; it is shown as a warning and does not make the command
            // fail.
            learner = Learner::Open(ctx.dataDir, notice);
        } catch (const std::exception& e) {
            throw CommandError(e.what());
        }
        if (!notice.empty())
            std::cerr << "brimwell-cli: " << notice << "\n";
        // input keeps only a raw pointer; learner, which owns the store, lives until the end of
        // the function, past every Classify call.
        input.learned = learner.get();
    }
    const bool json = options.has("json"), explain = options.has("explain");
    bool failed = false;
    for (const auto& argument : options.positional()) {
        std::vector<MessageInput> messages;
        try {
            // One argument can give several messages: every entry of an mbox file, or just entry N
            // for "FILE#N".
            messages = ReadMessageInputs(argument);
        } catch (const CommandError& e) {
            // One file that cannot be read does not stop the others.
            std::cerr << "brimwell-cli: " << e.what() << "\n";
            failed = true;
            continue;
        }
        for (const MessageInput& in : messages) {
            TclMailMessage message;
            message.SetMessageSource(in.lines);
            Verdict v;
            try {
                // Unlike a file that cannot be read, a pattern or learning error ends the command
                // and no further messages are classified.
                v = Classify(message, input);
            } catch (const PatternError& e) {
                throw CommandError(e.what());
            } catch (const LearnError& e) {
                throw CommandError(e.what());
            }
            if (json) {
                Json j{{"file", in.file}};
                // "message" appears only for an entry of an mbox file with several messages, where
                // number counts from 1.
                if (in.number > 0)
                    j["message"] = in.number;
                j["verdict"] = v.junk ? "junk" : "clean";
                j["score"] = v.score;
                j["step"] = v.step;
                if (v.learned)
                    j["learned"] = *v.learned;
                if (explain) {
                    j["detail"] = JsonText(v.detail);
                    j["matched"] = JsonText(v.matched);
                    Json words = Json::object();
                    for (const auto& [word, n] : v.junkWords)
                        words[JsonText(word).get<std::string>()] = n;
                    j["junkWords"] = words;
                    Json points = Json::object();
                    for (const auto& [step, p] : v.points)
                        points[step] = points.value(step, 0) + p;
                    j["points"] = points;
                }
                std::cout << j.dump() << "\n";
                // JSON output replaces the text line for this message.
                continue;
            }
            std::cout << (v.junk ? "junk " : "clean") << "  " << v.score << "  " << v.step;
            if (v.learned)
                std::cout << " " << learnedText(*v.learned);
            std::cout << "  " << in.where();
            if (explain) {
                // ExplainVerdict is given Shown to render the text it quotes from the message.
                const std::string why = ExplainVerdict(v, [](std::string_view text) { return Shown(text); });
                if (!why.empty())
                    std::cout << "  " << why;
            }
            std::cout << "\n";
        }
    }
    return failed ? 1 : 0;
}

}  // namespace brimwell::cli
