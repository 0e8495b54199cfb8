#!/usr/bin/env python3
"""The fit check's map from object to place: menu registrations and their
choice lists, dialog choices, statements, notes and the waypoint manager's
bars in the code, data-box titles by their group in texts.tsv; an object drawn
in several places is held to each. And the check itself on given widths and
line counts: a text over its width or its box's lines fails, naming language,
object and text."""
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import lang_fit  # noqa: E402

CODE = """
void Register() {
    U_MENU_bRegisterTab(&Alarms, (TAB_PRIORITY)3, &Alarm_icon, M_BASIC);
    U_MENU_bRegisterMainSelectorMenu(&User_Mode, &Setup, MENU_PRIORITY_2, FCID_XSEL, 3, list, nums, M_BASIC);
    U_MENU_bRegisterHotSubMenu(&Route_Options, nullptr, MENU_PRIORITY_1, M_BASIC);
    U_MENU_bRegisterSubMenuActionMenu(&Delete_All, &Route_Options, nullptr, MENU_PRIORITY_1, Go, M_BASIC);
}
void T_MESSAGEBOX_vSetupConfMessageWithTitle(const char* pStatement, MESSAGEBOX_ACTION pNo, MESSAGEBOX_ACTION pYes)
{
    T_MESSAGEBOX_vAddMessageBox(Text(&Confirm), pStatement, Text(&No), Text(&Yes), pNo, pYes, 0, TYPE);
}
void Ask() {
    // T_MESSAGEBOX_vAddMessageBox
    T_MESSAGEBOX_vAddMessageBox(Text(&Confirm), s, Text(&Keep), Text(&Discard), No, Yes, 0, TYPE);
    T_MESSAGEBOX_vSetupConfMessageWithTitle(Text(&Erase_All), nullptr, Go, TRUE, 0);
    T_NAV_vSetNavUINote(on ? &Route_Begun : &Route_Ended, name, FALSE);
    log_me("Text(&Unused) in a string is no call");
}
namespace {
void note(const ARRAY_OF_STRING_PTRS& t, U32 slot)
{
    T_NAV_vSetNavUINote(&t, Name(slot), TRUE);
}
}
void Started() { note(Nav_Started, 3); }
const MENU_TEXT kOrientation[] = {&North_Up, &Head_Up};
void RegisterChoices() {
    U_MENU_bRegisterMainSelectorMenu(&Orientation, &Chart, MENU_ORIENTATION, FCID_XORI, 2, kOrientation, v, M_BASIC);
}
"""

WPM = """
void Bars(T_NAV_GROUP_PAGE& p) {
    T_NAV_GROUP_TEXT_vAppend(p.strLowSelectionBarText, GROUP_MGR_BAR_TEXT, T_NAV_GROUP_TEXT_pc(&Options));
    SetText(p.strInstructionText, GROUP_MGR_INSTRUCTION_TEXT, &Search_Results);
}
void Form(POPUP_EDIT_WINDOW* w, EDIT_FIELD& icon) {
    icon.name = &Wpm_Icon;
    w->parent.strTitle = &Waypoint_Settings;
    InitWindow(&s_f.editWin, &Edit_Waypoint, f, kEditHeight, id);
}
"""

DIALOGS = """
const FONT_DEF* noticeFont() { return wide ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr; }
const FONT_DEF* Font(int size, bool bold) { return bold ? myriad_pro_bold_size17_font_def_ptr : other; }
void Busy(BITMAP* b) { U_DIALOG_vDrawDialog(b, Text(Processing_wait), noticeFont(), nullptr, nullptr, C, C); }
void Card(BITMAP* b, const char* text)
{
    const FONT_DEF* font = wide ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
    U_DIALOG_vDrawDialog(b, text, font, nullptr, nullptr, C, C);
}
void Saved(BITMAP* b) { Card(b, Text(Successfully_saved)); }
void Info(BITMAP* b) { U_DIALOG_vDrawDialog(b, Text(&Retrieving_Data), myriad_pro_size17_font_def_ptr, 0, 0, C, C); }
void Synced(BITMAP* b) { U_DIALOG_vDrawDialog(b, Remote_Sync_Complete[lang], Font(17, true), 0, 0, C, C); }
"""

TABLE = """# Navigation engine: data-box titles
Box_SOG\tSOG
Setup\tSetup
# Menus, tabs and settings
Keep\tKeep
"""


class PlaceMap(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="lang_fit_")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "src", "nav"))
        with open(os.path.join(self.root, "src", "nav", "a.cpp"), "w") as f:
            f.write(CODE)
        os.makedirs(os.path.join(self.root, "src", "wpmanager"))
        with open(os.path.join(self.root, "src", "wpmanager", "b.cpp"), "w") as f:
            f.write(WPM)
        self.texts = os.path.join(self.root, "texts.tsv")
        with open(self.texts, "w") as f:
            f.write(TABLE)

    def test_code_gives_tabs_menu_items_and_choices(self):
        names = {"Alarms", "User_Mode", "Setup", "Route_Options", "Delete_All", "Keep", "Discard", "Confirm",
                 "Alarm_icon"}
        got = lang_fit.code_places(self.root, names)
        self.assertEqual(got["Alarms"], {"tab"})
        self.assertEqual(got["Setup"], {"tab"}, "a main item's second object is its tab")
        self.assertEqual(got["User_Mode"], {"menu"})
        self.assertEqual(got["Route_Options"], {"menu"})
        self.assertEqual(got["Delete_All"], {"menu"})
        self.assertEqual(got["Keep"], {"choice"})
        self.assertEqual(got["Discard"], {"choice"})
        self.assertNotIn("Alarm_icon", got, "only language objects")

    def test_drawing_calls_give_statements_notes_choice_values_and_bars(self):
        names = {"Nav_Started", "Confirm", "Erase_All", "Route_Begun", "Route_Ended", "Unused", "North_Up", "Head_Up",
                 "Orientation", "Options", "Search_Results", "Wpm_Icon", "Waypoint_Settings", "Edit_Waypoint"}
        titles = {}
        got = lang_fit.code_places(self.root, names, titles)
        self.assertEqual(got["Confirm"], {"dtitle"})
        self.assertEqual(got["Erase_All"], {"statement"})
        self.assertEqual(got["Route_Begun"], {"note"}, "either branch of the argument")
        self.assertEqual(got["Route_Ended"], {"note"})
        self.assertEqual(got["Nav_Started"], {"note"}, "through a helper that passes its parameter on")
        self.assertNotIn("Unused", got, "a name inside a string literal is not drawn")
        self.assertEqual(got["North_Up"], {"menuvalue"})
        self.assertEqual(titles[("Head_Up", "menuvalue")], {"Orientation"}, "a choice is held beside its item's title")
        self.assertEqual(got["Options"], {"wpmbar"})
        self.assertEqual(got["Search_Results"], {"wpminstr"})
        self.assertEqual(got["Wpm_Icon"], {"formlabel"})
        self.assertEqual(got["Waypoint_Settings"], {"formtitle"})
        self.assertEqual(got["Edit_Waypoint"], {"formtitle"}, "the title a form opener is given")

    def test_table_groups_give_data_box_titles_and_nothing_else(self):
        got = lang_fit.table_places(self.texts)
        self.assertEqual(got, {"Box_SOG": "databox", "Setup": "databox"})

    def test_every_place_holds_and_objects_in_none_stay_unmeasured(self):
        names = {"Alarms", "User_Mode", "Setup", "Route_Options", "Delete_All", "Keep", "Discard", "Box_SOG",
                 "Unused"}
        got = lang_fit.choose_places(lang_fit.table_places(self.texts), lang_fit.code_places(self.root, names),
                                     names)
        self.assertEqual(got["Setup"], {"databox", "tab"}, "a tab and a data-box title: held to both")
        self.assertEqual(got["Keep"], {"choice"})
        self.assertEqual(got["User_Mode"], {"menu"})
        self.assertNotIn("Unused", got)


class DialogFaces(unittest.TestCase):
    def root_with(self, code):
        root = tempfile.mkdtemp(prefix="lang_fit_")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, "src", "ui"))
        with open(os.path.join(root, "src", "ui", "c.cpp"), "w") as f:
            f.write(code)
        return root

    def test_an_untitled_dialog_is_measured_in_the_face_its_caller_passes(self):
        names = {"Processing_wait", "Successfully_saved", "Retrieving_Data", "Remote_Sync_Complete"}
        got = lang_fit.code_places(self.root_with(DIALOGS), names)
        self.assertEqual(got["Processing_wait"], {"boldstatement14"}, "a helper of the file returns the font")
        self.assertEqual(got["Successfully_saved"], {"boldstatement"}, "a variable, through a wrapper")
        self.assertEqual(got["Retrieving_Data"], {"statement"}, "the font named in the call")
        self.assertEqual(got["Remote_Sync_Complete"], {"boldstatement"}, "a helper given size and boldness")

    def test_a_face_the_check_cannot_read_fails_naming_the_file(self):
        root = self.root_with("void F(BITMAP* b) { U_DIALOG_vDrawDialog(b, Text(&Saving), pick(), 0, 0, C, C); }")
        with self.assertRaises(SystemExit) as e:
            lang_fit.code_places(root, {"Saving"})
        self.assertIn("src/ui/c.cpp", str(e.exception.code))


class ReadoutChoices(unittest.TestCase):
    """A data-box item's name in the database is a value of the readout items' menus."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="lang_fit_")
        self.addCleanup(shutil.rmtree, self.root, True)
        for d in ("info", "sensors"):
            os.makedirs(os.path.join(self.root, "src", d))
        self.info = os.path.join(self.root, "src", "info", "t_info.cpp")
        with open(self.info, "w") as f:
            f.write("const MENU_TEXT kReadouts[T_INFO_NUMBER_OF_BOXES] = {&Readout_1, &Readout_2};\n"
                    "const MENU_TEXT kNavReadouts[T_INFO_NUMBER_OF_BOXES] = {&Readout_Nav_1};\n")
        with open(os.path.join(self.root, "src", "sensors", "s.cpp"), "w") as f:
            f.write("void Init() {\n"
                    "    H_DATABASE_bUpdateEverythingU32(FCID_BSTW, FCID_ISTW, P_NORMAL, D_FCID, &Water_Speed, 0);\n"
                    "    H_DATABASE_bUpdateEverythingVoidPointer(FCID_QTLX, p, P_NORMAL, D_POINTER, &Triplog, 0);\n"
                    "    H_DATABASE_bUpdateEverythingU32(FCID_STMD, 1, P_NORMAL, D_UNKNOWN, &Tone_Mode, 0);\n"
                    "}\n")
        self.names = {"Water_Speed", "Triplog", "Tone_Mode", "Readout_1", "Readout_2", "Readout_Nav_1"}

    def test_box_items_are_held_beside_every_readout_title_and_settings_are_not(self):
        titles = {}
        got = lang_fit.code_places(self.root, self.names, titles)
        self.assertEqual(got["Water_Speed"], {"menuvalue"})
        self.assertEqual(got["Triplog"], {"menuvalue"})
        self.assertEqual(titles[("Triplog", "menuvalue")], {"Readout_1", "Readout_2", "Readout_Nav_1"})
        self.assertNotIn("Tone_Mode", got, "a setting is no data-box choice")

    def test_readout_file_without_its_lists_fails(self):
        with open(self.info, "w") as f:
            f.write("void RegisterSubMenuEntries() {}\n")
        with self.assertRaises(SystemExit) as e:
            lang_fit.code_places(self.root, self.names)
        self.assertIn("info/t_info.cpp", str(e.exception))


class ObjectsIn(unittest.TestCase):
    def test_only_names_that_stand_for_objects(self):
        names = {"m", "Close", "Save", "V"}
        cases = [
            ("Text(&Save)", ["Save"]),
            ("Close[nCurrentLanguage()]", ["Close"]),
            ("m->pLeft, s.m, p->V", []),  # members and structures reaching into their own
            ("Close(); V (x)", []),  # calls
            ("cond ? &Save : &Close", ["Save", "Close"]),
        ]
        for code, want in cases:
            self.assertEqual(lang_fit.objects_in(code, names), want, code)


def slots(english, **by_code):
    """27 slots of English with some languages changed, by code."""
    out = [english] * len(lang_fit.gen.CODES)
    for code, text in by_code.items():
        out[lang_fit.gen.CODES.index(code)] = text
    return out


def measures(default, **by_code):
    out = {slot: default for slot in range(len(lang_fit.gen.CODES))}
    for code, v in by_code.items():
        out[lang_fit.gen.CODES.index(code)] = v
    return out


class Check(unittest.TestCase):
    """The check on given measures: widths per slot, or line counts per wrap width."""

    def statement(self, at326, at576):
        face, size = lang_fit.PLACES["statement"][:2]
        return {("Erase_All", face, size, 0): measures(300), ("Erase_All", face, size, 326): at326,
                ("Erase_All", face, size, 576): at576}

    def test_wrapped_statement_over_its_lines_names_language_object_and_text(self):
        texts = slots("Erase all?", de="Alles löschen?", fi="Poistetaanko kaikki?")
        cases = [
            # lines at 326 px, at 576 px, the languages over
            (measures(3), measures(2), []),
            (measures(3, de=14), measures(2, de=9), []),  # widened box holds it
            (measures(3, de=14, fi=20), measures(2, de=9, fi=12), ["fi"]),
            (measures(3, de=11), measures(2, de=12), []),  # 11 lines at the first width: no widening
        ]
        for at326, at576, bad in cases:
            over, _ = lang_fit.check("Erase_All", "statement", texts, self.statement(at326, at576), {})
            self.assertEqual([o.split()[1] for o in over], bad, (at326, at576))
            for o in over:
                self.assertIn("Erase_All", o)
                self.assertIn("Poistetaanko kaikki?", o)
                self.assertIn("12 lines", o)

    def test_box_the_english_text_fills_holds_as_many_lines(self):
        texts = slots("long")
        over, (_, lines, limit, unit) = lang_fit.check(
            "Erase_All", "statement", texts, self.statement(measures(20), measures(13, fr=14)), {})
        self.assertEqual((lines, limit, unit), (14, 13, "lines"))
        self.assertEqual([o.split()[1] for o in over], ["fr"])

    def test_wide_languages_wrap_at_their_own_margins(self):
        face, size = lang_fit.PLACES["disclaimer1"][:2]
        narrow, wide = lang_fit.PLACES["disclaimer1"][4][0], lang_fit.PLACES["disclaimer1"][6][0]
        got = {("Para", face, size, 0): measures(2000), ("Para", face, size, narrow): measures(5, ja=9),
               ("Para", face, size, wide): measures(6, ja=5)}
        over, _ = lang_fit.check("Para", "disclaimer1", slots("text"), got, {})
        # Japanese is over at the 8-bit width only; the other wide languages at their own.
        self.assertEqual([o.split()[1] for o in over],
                         [c for c in lang_fit.gen.CODES[lang_fit.WIDE_SLOTS:] if c != "ja"])

    def test_choice_value_is_held_beside_its_title_in_each_language(self):
        face, size = lang_fit.PLACES["menuvalue"][:2]
        tface, tsize = lang_fit.PLACES["menu"][:2]
        got = {("North_Up", face, size, 0): measures(100, de=500, ru=500),
               ("Orientation", tface, tsize, 0): measures(200, de=200, ru=300)}
        titles = {("North_Up", "menuvalue"): {"Orientation"}}
        over, _ = lang_fit.check("North_Up", "menuvalue", slots("North Up"), got, titles)
        self.assertEqual([o.split()[1] for o in over], ["ru"], "777 px less a 300 px title holds 477")

    def test_place_of_the_wide_languages_holds_only_them(self):
        face, size, width = lang_fit.PLACES["sunsuffix"][:3]
        # English and the 8-bit languages write their own suffix: however wide
        # their text, it is never drawn; nor does English widen the place.
        got = {("pm", face, size, 0): measures(width + 50, ja=width, ko=width + 1, zhs=9, zht=9, enu=9)}
        over, (slot, measure, limit, _) = lang_fit.check("pm", "sunsuffix", slots("pm"), got, {})
        self.assertEqual([o.split()[1] for o in over], ["ko"])
        self.assertEqual((lang_fit.gen.CODES[slot], measure, limit), ("ko", width + 1, width))


class Reasons(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="lang_fit_")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "src", "startup"))
        with open(os.path.join(self.root, "src", "startup", "s.cpp"), "w") as f:
            f.write("void Draw() { Put(Text(&Disclaimer)); Put(Text(&Kts)); Wrap(Text(&Status)); }\n// Text(&Gone)\n")
        self.names = {n: {"slots": slots(n, de=n + "e")} for n in ("Disclaimer", "Gone", "Menu", "Status")}
        self.names["Kts"] = {"slots": slots("kts")}

    def test_unmeasured_objects_are_sorted_by_why(self):
        got = lang_fit.unmeasured_reasons(self.root, self.names, {"Menu": {"menu"}},
                                          [("wrapped", "startup/s.cpp", ("Status",))])
        self.assertEqual(got, {"never drawn": {"Gone"}, "same in every language": {"Kts"}, "wrapped": {"Status"},
                               "not placed (startup and system screens)": {"Disclaimer"}})

    def test_a_reason_for_an_object_its_file_no_longer_draws_fails(self):
        with self.assertRaises(SystemExit) as e:
            lang_fit.unmeasured_reasons(self.root, self.names, {}, [("wrapped", "startup/s.cpp", ("Gone",))])
        self.assertIn("Gone", str(e.exception))


if __name__ == "__main__":
    unittest.main()
