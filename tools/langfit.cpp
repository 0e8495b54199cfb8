// Widths of the language texts in the faces the unit draws them in: the
// measuring half of the fit check (tools/lang_fit.py knows the places).
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include "app/a_kernel_objects.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"
#include "tool_args.h"
#include "ui/u_dialog.h"

// Names of the language objects, listed in the same order as g_apLanguageObjects; together they
// build the name lookup below.
extern const char* const g_apcLanguageObjectNames[];

namespace {

// Usage text; the tool takes no arguments, so any word on the command line is refused.
const char kHelp[] = R"help(usage: langfit < REQUESTS

Widths of the language texts in the faces the unit draws them in. Each request
line on stdin: object <TAB> regular|bold <TAB> size [<TAB> wrap width]. Answer
lines on stdout, one per language slot: object <TAB> slot <TAB> width in
pixels; with a wrap width (1 to 65535), the number of lines the dialogs' own
word wrap makes of the text at that width instead. Slots 0 to 21 are measured
as 8-bit texts in their device-set variant, 22 to 26 as wide texts in the
Unicode face, as the menus and dialogs choose them. The unit's log goes to
stderr.

Exit status: 0 every request answered; 1 the faces did not load, or a request
line was refused (named on stderr; the others are answered); 2 usage.
)help";

} // namespace

int main(int argc, char** argv)
{
    // Any argument at all goes to Refuse, because requests arrive only on stdin.
    tool::Args args(argc, argv, kHelp);
    while (args.More())
        args.Refuse();
    if (args.Stop())
        return args.Status();
    // The kernel's log goes to stderr, the answers alone to stdout.
    FILE* answers = tool::AnswerStream("langfit");
    if (answers == nullptr)
        return 1;
    // The kernel is installed and started before the database and faces, which are initialised
    // after it. If the faces fail to load, the run ends with status 1.
    L_KERNEL_vInstall(APP_pKernelConfig());
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    if (!G_TRUETYPE_bInit()) {
        fprintf(stderr, "langfit: the faces did not load\n");
        return 1;
    }
    std::map<std::string, const ARRAY_OF_STRING_PTRS*> byName;
    for (U32 i = 0; i < g_u32LanguageObjectCount; i++)
        byName[g_apcLanguageObjectNames[i]] = g_apLanguageObjects[i];
    char line[512];
    int bad = 0;
    while (fgets(line, sizeof line, stdin) != nullptr) {
        char name[256], face[16];
        unsigned size = 0, wrap = 0;
        // Fields are split on any whitespace, tabs included. A name is limited to 255 characters,
        // and a face to 15.
        const int got = sscanf(line, "%255s %15s %u %u", name, face, &size, &wrap);
        // size indexes the font tables, so it must be below TRUETYPE_SIZES. A wrap width must fit
        // the U16 passed to the wrapper, and 0 is refused. The line still has its newline, so the
        // message needs none.
        if (got < 3 || size >= TRUETYPE_SIZES || (got == 4 && (wrap == 0 || wrap > 0xFFFF))) {
            fprintf(stderr, "langfit: cannot read %s", line);
            bad = 1;
            continue;
        }
        auto it = byName.find(name);
        if (it == byName.end()) {
            fprintf(stderr, "langfit: no object %s\n", name);
            bad = 1;
            continue;
        }
        // Any face word other than "bold" is measured in the regular face, index 1 of the table.
        const bool bold = strcmp(face, "bold") == 0;
        for (unsigned lang = 0; lang < NUMBER_OF_LANGUAGES; lang++) {
            // Slots from LANGUAGE_JAPANESE upward use the Unicode face and wide-text mode. Slots
            // from Croatian to Bulgarian select font set 1, and all others font set 0.
            const bool wide = lang >= LANGUAGE_JAPANESE;
            U_WSTRING_vSetUnicodeLanguage(wide ? TRUE : FALSE);
            G_TRUETYPE_vSelectFontSet(lang >= LANGUAGE_CROATIAN && lang <= LANGUAGE_BULGARIAN ? 1 : 0);
            const FONT_DEF* f = wide ? &arialuni_fonts[0][size] : &myriad_pro_fonts[bold ? 0 : 1][size];
            const char* text = (*it->second)[lang];
            U32 w = 0;
            // When a wrap width is given, w holds the line count returned by the dialog wrapper,
            // not a pixel width.
            if (wrap != 0) {
                // The wrap tells English-Unicode from the Asian languages by the setting.
                H_DATABASE_bUpdateEverythingU32(FCID_SLNG, lang, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
                LINEOFTEXT lines[DIALOG_MAX_LINES];
                w = U_DIALOG_u16ExtractTextIntoLines(text, lines, f, (U16)wrap, FALSE);
            } else {
                w = G_TRUETYPE_M_u32GetWidth(const_cast<char*>(text), f);
            }
            fprintf(answers, "%s\t%u\t%u\n", name, lang, (unsigned)w);
        }
    }
    // The answer stream is closed last, and its close result is checked because buffered answers
    // are written only then.
    G_TRUETYPE_vDone();
    if (fclose(answers) != 0) {
        fprintf(stderr, "langfit: the answers could not be written\n");
        return 1;
    }
    // bad is 1 when any request line was refused; the valid lines are still answered.
    return bad;
}
