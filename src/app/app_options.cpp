/*
 * Parses the command-line words into the globals the rest of the unit reads. Each word is matched
 * against kOptions: a flag takes effect at once, and a number or list option consumes the word
 * after it. Unknown words, a missing argument and out-of-range numbers go through
 * L_OPTIONS_vRefuse, which prints the text and the usage and then bails out, so parsing does not
 * go on past a bad word. The same table builds the usage line. A new option therefore needs both a
 * table entry and a branch in L_OPTIONS_vParse.
 */
#include "app/app_options.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kernel/l_log.h"
#include "kernel/l_task.h"
#include "platform/p_ids.h"
#include "platform/p_options.h"

// Set by the sleeper option and held in milliseconds (seconds times 1000); it stays zero when the
// option is absent.
U64 opt_sleeper;
BOOLEAN opt_fake_transducer;
const char* model_string = "tarrow";

namespace {

// Raw key numbers the keypad knows; anything else would index past its table.
constexpr unsigned long kMaxFakeKey = 12;

// A whole word of decimal digits, at most max; false for anything else.
bool ParseNumber(const char* word, unsigned long max, unsigned long* out)
{
    // A leading sign or space is refused here, because strtoul would otherwise accept "-1" and
    // wrap it, or skip the whitespace; an empty word fails this test too.
    if (word[0] < '0' || word[0] > '9')
        return false;
    // strtoul only sets errno on overflow, so it must be cleared first; a stale value would make a
    // good number look like a failure.
    errno = 0;
    char* end = nullptr;
    unsigned long v = strtoul(word, &end, 10);
    // A non-zero *end refuses trailing text such as "12x"; the max test applies each option's own
    // limit.
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    *out = v;
    return true;
}

// "2,18,x,99": ids outside 1..ntasks (and non-numbers) are ignored.
void ApplyTaskList(const char* list, BOOLEAN disabled)
{
    const char* p = list;
    while (*p != '\0') {
        char* end = nullptr;
        errno = 0;
        // strtol stops at the comma, so "2,18" yields 2 and then, on the next pass, 18.
        long id = strtol(p, &end, 10);
        // A piece with no digits, such as "x", leaves end at p and counts as id 0, so the range
        // test below skips it.
        if (end == p)
            id = 0;
        // Overflowing ids and ids outside 1..ntasks are dropped silently; with ntasks 20, "99"
        // changes nothing.
        if (errno == 0 && id >= 1 && id <= (long)ntasks)
            L_TASK_SetDisabled((TASK)id, disabled);
        // The scan resumes after the next comma rather than at end, so any text after the number
        // within a piece is skipped.
        const char* comma = strchr(p, ',');
        if (comma == nullptr)
            break;
        p = comma + 1;
    }
}

enum class Kind { Flag, Number, List };

struct Option {
    const char* word;
    Kind kind;
    const char* arg; // its argument, as the usage names it
};

// The table drives both the word matching in L_OPTIONS_vParse and the usage line; the kind decides
// whether the following word is taken as an argument.
const Option kOptions[] = {
    {"task_flush", Kind::Flag, nullptr},     {"task_add", Kind::List, "IDS"},
    {"task_rem", Kind::List, "IDS"},         {"quit_sec", Kind::Number, "SECONDS"},
    {"fake_key", Kind::Number, "KEY"},       {"debug_sec", Kind::Number, "SECONDS"},
    {"sleeper", Kind::Number, "SECONDS"},    {"fake_transducer", Kind::Flag, nullptr},
    {"no_log", Kind::Flag, nullptr},         {"no_adc", Kind::Flag, nullptr},
    {"fsync", Kind::Flag, nullptr},          {"nodisclaimer", Kind::Flag, nullptr},
    {"notone", Kind::Flag, nullptr},
};

// Joins the reason and the offending word with a space, for example "invalid argument foo", and
// never returns.
[[noreturn]] void RefuseWord(const char* what, const char* word)
{
    L_OPTIONS_vRefuse((std::string(what) + " " + word).c_str());
}

} // namespace

bool L_OPTIONS_bHelpAsked(int argc, char** argv)
{
    // Every word is checked, so "--help" counts anywhere on the line; it is not in kOptions, so
    // L_OPTIONS_vParse would refuse it.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

void L_OPTIONS_vPrintUsage(void)
{
    std::string line = "usage: tarrow";
    for (const Option& o : kOptions)
        line += std::string(" [") + o.word + (o.arg != nullptr ? std::string(" ") + o.arg : "") + "]";
    fprintf(stderr,
            "%s\n"
            "  IDS: task ids 1 to %u, comma-separated; SECONDS: whole seconds; KEY: raw key 0 to %lu\n"
            "  Off the board (no TARROW_DEVROOT stand-ins) scripts/unit starts it on this machine.\n",
            line.c_str(), (unsigned)ntasks, kMaxFakeKey);
}

void L_OPTIONS_vRefuse(const char* text)
{
    fprintf(stderr, "tarrow: %s\n", text);
    L_OPTIONS_vPrintUsage();
    // The text goes to standard error through fprintf and to bail_out through a "%s" format, so a
    // '%' in the text is not read as a conversion.
    bail_out("%s", text);
}

void L_OPTIONS_vParse(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const Option* opt = nullptr;
        // There is no break, but the table's words are distinct, so at most one entry matches.
        for (const Option& o : kOptions)
            if (strcmp(word, o.word) == 0)
                opt = &o;
        if (opt == nullptr)
            RefuseWord("invalid argument", word);
        // Checked before any argv[++i] below, so an argument is never read past argc.
        if (opt->kind != Kind::Flag && i + 1 >= argc)
            RefuseWord("specifier required for argument", word);

        if (strcmp(word, "task_flush") == 0) {
            // This disables every task; a later task_add turns tasks back on, so "task_flush
            // task_add 2" leaves only task 2 enabled. Words apply in command-line order.
            for (TASK t = 1; t <= (TASK)ntasks; ++t)
                L_TASK_SetDisabled(t, TRUE);
        } else if (strcmp(word, "task_add") == 0) {
            ApplyTaskList(argv[++i], FALSE);
        } else if (strcmp(word, "task_rem") == 0) {
            ApplyTaskList(argv[++i], TRUE);
        } else if (opt->kind == Kind::Number) {
            const char* arg = argv[++i];
            unsigned long v = 0;
            // Seconds become milliseconds; keep the product in range.
            unsigned long max = ULONG_MAX / 1000;
            // fake_key is capped at kMaxFakeKey (12), and debug_sec at UINT_MAX because it is
            // stored unscaled in a U32.
            if (strcmp(word, "fake_key") == 0)
                max = kMaxFakeKey;
            else if (strcmp(word, "debug_sec") == 0)
                max = UINT_MAX;
            if (!ParseNumber(arg, max, &v))
                RefuseWord("invalid argument", arg);
            // "quit_sec 30" stores 30000, because the value is kept in milliseconds.
            if (strcmp(word, "quit_sec") == 0)
                quit_seconds = (U64)v * 1000u;
            else if (strcmp(word, "fake_key") == 0)
                opt_fakekey = (U32)v;
            else if (strcmp(word, "debug_sec") == 0)
                debug_seconds = (U32)v;
            else
                opt_sleeper = (U64)v * 1000u;
        } else if (strcmp(word, "fake_transducer") == 0) {
            opt_fake_transducer = TRUE;
        } else if (strcmp(word, "no_log") == 0) {
            opt_nolog = TRUE;
        } else if (strcmp(word, "no_adc") == 0) {
            opt_noadc = TRUE;
        } else if (strcmp(word, "fsync") == 0) {
            opt_fsync = TRUE;
        } else if (strcmp(word, "nodisclaimer") == 0) {
            opt_nodisclaimer = TRUE;
        } else if (strcmp(word, "notone") == 0) {
            opt_notone = TRUE;
        }
    }
}
