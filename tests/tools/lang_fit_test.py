#!/usr/bin/env python3
"""The fit check's map from object to place: menu registrations and dialog
choices in the code, data-box titles by their group in texts.tsv; an object
drawn in several places is held to the narrowest."""
import os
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
void Ask() {
    // T_MESSAGEBOX_vAddMessageBox
    T_MESSAGEBOX_vAddMessageBox(Text(&Confirm), s, Text(&Keep), Text(&Discard), No, Yes, 0, TYPE);
}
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
        os.makedirs(os.path.join(self.root, "src", "nav"))
        with open(os.path.join(self.root, "src", "nav", "a.cpp"), "w") as f:
            f.write(CODE)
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

    def test_table_groups_give_data_box_titles_and_nothing_else(self):
        got = lang_fit.table_places(self.texts)
        self.assertEqual(got, {"Box_SOG": "databox", "Setup": "databox"})

    def test_narrowest_place_holds_and_objects_in_none_stay_unmeasured(self):
        names = {"Alarms", "User_Mode", "Setup", "Route_Options", "Delete_All", "Keep", "Discard", "Box_SOG",
                 "Unused"}
        got = lang_fit.choose_places(lang_fit.table_places(self.texts), lang_fit.code_places(self.root, names),
                                     names)
        self.assertEqual(got["Setup"], "databox", "a tab and a data-box title: the data box is narrower")
        self.assertEqual(got["Keep"], "choice")
        self.assertEqual(got["User_Mode"], "menu")
        self.assertNotIn("Unused", got)


if __name__ == "__main__":
    unittest.main()
