#!/usr/bin/env python3
"""Fit check of the language texts: every text measured in the face and size
the unit draws it in, against the width of the place that draws it.

Where an object is drawn comes from the code: the menu registrations of src/
name menu items, tabs and, through their choice lists, menu values (held
beside their item's title); the dialogs' titles, statements and choice
labels, the notes, and the waypoint manager's bars come from the calls and
buffers that draw them; a few tables name data-box titles and menu rows; the
groups of texts.tsv named after data-box titles and the waypoint manager's
rows place the rest. A text that wraps is wrapped by the unit's own dialog
wrap and held to the lines its box holds. An object drawn in several places
is held to each; a place never holds less than the object's English text,
which its layout was made for. Objects in none of these are listed as
unmeasured under the reason or the part of the unit that draws them.

Usage: lang_fit.py --tool build/asan/tools/langfit [--places] [--all]
Prints for each measured object the longest language and its width or lines;
fails, naming language, object, text, measure and limit, when a text is over.
--all lists every measured object, not only the tight ones, and the
unmeasured ones by reason; --places prints the map.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_lang_texts as gen  # noqa: E402

# place: face, size, width limit in pixels, and how the drawing code gives it;
# a place that wraps also gives the widths it wraps at, in the order the code
# tries them, the lines its box holds and, where the wide languages get other
# margins, their widths.
PLACES = {
    "tab": ("bold", 17, 400, "main-menu tab title: the 797 px bar less five 54 px cells, the icon and 36 px margin"),
    "menu": ("regular", 17, 560, "menu item title: the widest menu (797 px) less the value column and margins"),
    "menuvalue": ("bold", 17, 777, "menu item value: the menu grows to hold title + 20 px + value, at most 797 px "
                  "less the title's 11 px inset and the value's 10 px margin, so the limit is 777 px less the title"),
    "choice": ("bold", 17, 168, "dialog choice label: half the 420 px box less the 42 px arrow margins"),
    "databox": ("bold", 14, 152, "data-box title: from 4 px inside the column to its titles' end at 156 px"),
    "wpmbar": ("regular", 17, 276, "waypoint manager's lower and upper bars: from 10 px inside the left pane to "
               "the action arrow 34 px before its edge; the pane is 320 px beside the data-box column"),
    "wpminstr": ("bold", 17, 618, "waypoint manager's instruction line: the strip less 10 px and 12 px, 640 px "
                 "beside the data-box column"),
    "formtitle": ("bold", 17, 390, "waypoint manager form title: 10 px inside each side of the 410 px window"),
    "formlabel": ("bold", 17, 235, "waypoint manager form field label: from 11 px inside the 410 px window to "
                  "the selection arrow of its value column, at most 60 % of the width"),
    "formvalue": ("bold", 17, 176, "waypoint manager form choice: centred between the 29 px selection arrows of "
                  "its value column, from 40 % into the 410 px window to 12 px before its edge"),
    "editorheading": ("bold", 19, 624, "character editor heading: the editor grows to the heading and 16 px, at most "
                      "the 640 px right of the data-box column it is centred in"),
    "listtitle": ("bold", 17, 247, "select list title: 10 px inside each side of a panel at least 267 px wide (it "
                  "grows with its rows, not its title)"),
    "wpmrow": ("regular", 17, 290, "waypoint manager's list row and information row title: a pane less 15 px "
               "each side, 320 px beside the data-box column"),
    "statement": ("regular", 17, 326, "message-box statement: wrapped at 326 px, at 576 px when that makes more "
                  "than 11 lines; a titled box of 34 px a line and 95 px of frame holds 11 lines in 480 px",
                  (326, 576), 11),
    "dtitle": ("bold", 19, 404, "dialog title: centred in the title bar, 8 px inside each side of the 420 px box"),
    "disclaimer1": ("regular", 17, 740, "start-up warning's first paragraph: wrapped 30 px inside each side (60 px "
                    "for the wide languages); 23 px lines upwards from 271 px stay under the title at 394 px: 5 lines",
                    (740,), 5, (680,)),
    "disclaimer2": ("regular", 17, 740, "start-up warning's second paragraph: wrapped as the first; 23 px lines "
                    "downwards from 198 px stay above the 27 px key line at 30 px: 7 lines", (740,), 7, (680,)),
    "keyline": ("bold", 19, 800, "start-up key line: a block across the screen from 30 px, under the warning's "
                "second paragraph: one line", (800,), 1),
    "splashkey": ("bold", 14, 800, "splash screen's key line: a block across the screen from 30 px, under the "
                  "owner's lines: one line", (800,), 1),
    "warning": ("bold", 26, 720, "start-up warning title: centred 20 px inside the inner frame (40 px for the wide "
                "languages)"),
    "startup": ("bold", 19, 800, "start-up options title: centred across the screen"),
    "startlabel": ("bold", 17, 308, "start-up option: centred in a box 1.5 times the widest option and 72 px wide, "
                   "from 266 px to the screen's edge"),
    "gpsright": ("regular", 19, 194, "GPS status right-column label: from 436 px right of the 160 px data-box column "
                 "to 10 px before the screen's edge; its value is on the line below"),
    "gpslabel": ("regular", 19, 262, "GPS status left-column label: the 402 px column less a value right-aligned on "
                 "its line (a 12-hour time, 130 px) and a 10 px gap"),
    "gpsvalue": ("regular", 19, 392, "GPS status left-column value: right-aligned on its label's line in the 402 px "
                 "column, 10 px clear of the label"),
    "skyletter": ("bold", 14, 18, "sky chart compass letter: centred in its 18 px box"),
    "inforow": ("regular", 17, 384, "information window caption: a row of its own at most 384 px wide (values "
                "wrap below it and the list scrolls)"),
    "dttitle": ("bold", 14, 348, "date and time window title: 18 px inside the 384 px window on either side"),
    # The date and time window: labels at 304 px and field names over their boxes, its save question in a
    # 300 px box whose lines start 30 px in.
    "dtrow": ("bold", 14, 76, "date and time window's row label: from 304 px to the selected row's arrow at 380 px"),
    "dtfield": ("bold", 14, 84, "date and time window's field name: from its 72 px value box's left edge to the next "
                "field's name 90 px on, less a 6 px gap"),
    "dtquestion": ("bold", 14, 240, "date and time window's save question line: from 30 px inside the 300 px box "
                   "to 30 px before its other side"),
    "dtconfirm": ("bold", 14, 202, "date and time window's confirm line: its question line less the 32 px confirm "
                  "icon before it and a 6 px gap"),
    "dtno": ("bold", 14, 140, "date and time window's left answer: from 300 px to the right answer's arrow at "
             "440 px"),
    "dtyes": ("bold", 14, 60, "date and time window's right answer: from 460 px to 30 px before the 300 px box's "
              "edge at 550 px"),
    "boldstatement": ("bold", 17, 326, "card status dialog in the bold face: wrapped at 326 px once wider than 481 px, "
                      "at 576 px from 12 lines; 34 px a line and 56 px of frame hold 11 lines", (326, 576), 11),
    "boldstatement14": ("bold", 14, 326, "untitled dialog in the bold 14 face: wrapped as the bold 17 one, 34 px a "
                        "line whatever the face, so 11 lines", (326, 576), 11),
    "screenblock": ("bold", 17, 796, "card warning block: wrapped 2 px inside each side of the screen, 23 px a line "
                    "in 480 px, at most the dialogs' 20 lines", (796,), 20),
    "reviewlabel": ("regular", 14, 300, "capture review information label: from 309 px to its value right-aligned "
                    "at 758 px, less a position (about 120 px), the colon and a gap"),
    "timertitle": ("bold", 17, 388, "countdown timer window title: 11 px inside each side of its 410 px box"),
    "timerlabel": ("regular", 17, 150, "countdown timer field label: from 11 px inside the box to the left arrow of "
                   "its value, which is centred in the 410 px box (a two-digit value of 20 px, 5 px and a 29 px "
                   "arrow)"),
    "timeraction": ("regular", 17, 367, "countdown timer action row: from 11 px inside the box to its action arrow, "
                    "30 px wide, 2 px before the box's edge"),
    "statuslabel": ("bold", 17, 436, "system status label: from 21 px right of the 160 px data-box column to its "
                    "value right-aligned at 779 px, less the two 6 px gaps of the dotted line and a 150 px value "
                    "(a software version)"),
    "statusvalue": ("regular", 17, 586, "system status word value: right-aligned at 779 px, its label from 21 px "
                    "right of the 160 px data-box column, the two 6 px gaps of the dotted line between"),
    "note": ("bold", 17, 610, "note and alarm banner: wrapped across the screen right of the 160 px data-box "
             "column less 30 px; 34 px a line and 12 px of frame under the 56 px cursor gap hold 12 lines in 480 px",
             (610,), 12),
    # Start-up, power and demonstration screens.
    "startkey": ("bold", 17, 534, "start-up options' key line: centred over the options' box, which reaches at most "
                 "from 266 px to the screen's edge"),
    "democount": ("bold", 19, 776, "demonstration countdown: centred across the start-up warning inside its inner "
                  "frame, 10 px in and 2 px wide (20 px in for the wide languages): one line", (776,), 1, (756,)),
    "exitbox": ("bold", 17, 766, "demonstration's exit box: the text and 34 px of frame centred at the screen's "
                "bottom edge"),
    "powerlabel": ("regular", 17, 764, "power menu standby label: the menu grows to hold it beside the value column "
                   "(at least 20 px), at most the 784 px between the screen's 8 px margins"),
    "powernight": ("regular", 17, 252, "power menu palette label: the menu does not grow for it, so it keeps inside "
                   "the least menu, 266 px, less 14 px"),
    "powerdim": ("bold", 17, 57, "power menu's lowest light level: right-aligned 10 px inside the least menu (266 px), "
                 "clear of the 132 px level bar centred in it, and drawn in the regular face 6 px left of the bar"),
    # Accessory test, waypoint data box and the waypoint manager's group path.
    "accname": ("regular", 17, 596, "accessory test row name: from 12 px right of the 160 px data-box column to its "
                "state right-aligned at 788 px, less the two 10 px gaps of the line between (checked with the state)"),
    "accstate": ("bold", 17, 596, "accessory test row state: right-aligned at 788 px, its name from 12 px right of "
                 "the 160 px data-box column, the two 10 px gaps of the line between"),
    "wptlabel": ("bold", 9, 156, "waypoint data box's label: right-aligned at 156 px in the box, in its smallest "
                 "face, the one the box falls back to"),
    "grouppath": ("bold", 17, 381, "waypoint manager's group path, the root group's name first: from 10 px inside "
                  "the path bar (the 393 px list pane and 8 px) to 10 px before its end"),
    # Wireless remote's pairing dialog.
    "syncstep": ("regular", 17, 366, "remote pairing step: wrapped beside the 160 px picture in the 620 px box (94 px "
                 "of margins); the two steps and a blank line between share the 10 lines of its 400 px body (34 px a "
                 "line, 40 px for the choice): 4 lines each", (366,), 4),
    "syncchoice": ("bold", 17, 568, "remote pairing dialog's only choice: right-aligned 42 px inside the 620 px box, "
                   "from 10 px inside its left edge"),
    # Chart pane's status string under an open menu.
    "chartloading": ("bold", 14, 164, "chart pane's upper-right status string under the open main menu: the "
                    "narrowest main menu (six tabs, 455 px) centred on the 800 px screen ends at 627 px; the string "
                    "ends 4 px inside the screen's edge in a frame 4 px wider on each side"),
}

# Places whose width a value shares with the label on its line, and the place
# the label is measured in (its own when not named).
PARTNER = {"menuvalue": "menu", "gpsvalue": "gpsvalue", "statusvalue": "statuslabel"}
PARTNER.update({"accstate": "accname"})  # the accessory test rows
WIDE_SLOTS = 22  # the first of the languages drawn in the Unicode face

MENU_CALL = re.compile(r"U_MENU_bRegister(\w*)\(\s*&(\w+)(?:\s*,\s*&(\w+))?")
CHOICE_CALL = re.compile(r"(?:Text|TextIn)\(\s*&?(\w+)\s*(?:,\s*\w+)?\)\s*,\s*(?:Text|TextIn)\(\s*&?(\w+)")
# Calls that draw a text object: the callee, the argument that carries the
# object (None: any), the place. A file pattern narrows a local helper's name
# to the module that defines it. Functions that pass a parameter on to one of
# these are found in the code (see wrappers()).
CALLS = [
    ("", r"T_MESSAGEBOX_vAdd(?:Local\w*)?MessageBox", 0, "dtitle"),
    ("", r"T_MESSAGEBOX_vAdd(?:Local\w*)?MessageBox", 1, "statement"),
    ("", r"T_MESSAGEBOX_vAddInfo", 0, "note"),
    ("", r"U_DIALOG_vDrawDialog", 1, lambda *call: dialog_place(*call, 2)),  # in the face the caller passes
    ("", r"U_DIALOG_vDrawDialogWithConfirm", 1, "dtitle"),
    ("", r"U_DIALOG_vDrawDialogWithConfirm", 2, "statement"),
    ("", r"U_DIALOG_vDrawDialogWithConfirm", 4, "choice"),
    ("", r"U_DIALOG_vDrawDialogWithConfirm", 5, "choice"),
    ("", r"U_DIALOG_vDrawDialogGenericNotification", 1, "note"),
    ("", r"T_NAV_vSetNavUI(?:Note|NoteWithTimeout|Error)", 0, "note"),
    ("wpmanager/", r"T_NAV_GROUP_SELECT_vStart", 1, "wpmbar"),
    ("wpmanager/", r"SetBarAndInstruction", 0, "wpmbar"),
    ("wpmanager/", r"InitWindow", 1, "formtitle"),
    ("card/t_mmc_update", r"Note", 0, "note"),
    ("wpmanager/", r"Instruction", 0, "wpminstr"),
    ("", r"T_NAV_GROUP_vSetNavUIRawNote\w*", 0, "note"),
    ("navdata/t_nav_data", r"note", 0, "note"),
    ("", r"U_VIEW_bRegisterLayer\w*", 6, "note"),  # the simulation and playback banners
    ("", r"U_VIEW_bRegisterLayer\w*", 7, "note"),
    ("", r"U_VIEW_bRegisterLayer\w*", 8, "note"),
    ("navscreens/t_nav_info", r"VesselCaption", 2, "inforow"),
    ("navscreens/t_nav_info", r"(?:row|alone|Caption)", 0, "inforow"),
    ("wpmanager/t_nav_group_route", r"OpenForm", 2, "formtitle"),
    ("wpmanager/t_nav_group_search", r"OpenWindow", 1, "formtitle"),
    # The sensors' alarms, into the alarm banner.
    ("sensors/t_battery", r"RaiseAlarm", 1, "note"),
    ("sensors/s_depthalarm", r"Raise", 2, "note"),
]
# Assignments into a buffer or field a screen draws: the statement, up to its
# semicolon, names the objects.
BUFFERS = [
    (re.compile(r"str(?:Low|High)SelectionBarText\b"), "wpmbar"),
    (re.compile(r"strInstructionText\b"), "wpminstr"),
    (re.compile(r"\w+\s*,\s*GROUP_MGR_INSTRUCTION_TEXT\s*,"), "wpminstr"),
    (re.compile(r"\bnote\s*,\s*k\w+NoteSize\s*,"), "note"),
    (re.compile(r"\bdst\s*,\s*u32Cap\s*,"), "wpminstr"),
    (re.compile(r"\bpObj\s*="), "note"),  # the navigation alarms' banner
    (re.compile(r"\bstrTitle\s*="), "formtitle"),
    (re.compile(r"\.name\s*=\s*&"), "formlabel"),
    (re.compile(r"\bpMessageString\s*="), "note"),  # the sensors' alarm banner
    (re.compile(r"\bpAlarmMsg\s*="), "note"),
]
# Tables whose rows name objects drawn in one place: file, table, place.
TABLES = [
    ("info/t_info_box.cpp", "kTitles", "databox"),
    ("chart/t_chart_layer.cpp", "s_sDvkLayerGroups", "menu"),
    ("ui/u_viewselectmenu.cpp", "viewInfo", "menu"),
    ("navigation/t_nav_reg.cpp", "kBoxes", "databox"),
]
# Objects one screen draws by hand: file, objects, place.
NAMED = [
    ("startup/t_startup_screens.cpp", ("Disclaimer_Paragraph_4", "Disclaimer_Paragraph_5"), "disclaimer1"),
    ("startup/t_startup_screens.cpp", ("Disclaimer_Paragraph_2", "Japanese_Warning_2"), "disclaimer2"),
    ("startup/t_startup_screens.cpp", ("Press_EXIT_to_continue",), "keyline"),
    ("startup/t_startup_screens.cpp", ("Press_MENU_for_Startup_Options",), "splashkey"),
    ("startup/t_startup_screens.cpp", ("WARNING",), "warning"),
    ("startup/t_startup_screens.cpp", ("Startup_Options",), "startup"),
    ("startup/t_startup_screens.cpp", ("Normal", "Simulator", "System_Status"), "startlabel"),
    ("startup/t_startup_screens.cpp", ("Self_Test_LC", "Mid_Serial_Number", "Model_lc", "Software_Version_LC",
                                       "Shoalbook", "Voltage", "Total_Time_LC"), "statuslabel"),
    ("ui/u_datetime.cpp", ("Enter_Time_and_Date",), "dttitle"),
    ("ui/u_datetime.cpp", ("DT_Time", "DT_Date", "DT_Save"), "dtrow"),
    ("ui/u_datetime.cpp", ("Hours", "Minutes", "Seconds_", "Month", "Day", "Year"), "dtfield"),
    ("ui/u_datetime.cpp", ("DT_Save_Changes",), "dtquestion"),
    ("ui/u_datetime.cpp", ("Confirm",), "dtconfirm"),
    ("ui/u_datetime.cpp", ("No",), "dtno"),
    ("ui/u_datetime.cpp", ("Yes",), "dtyes"),
    ("ui/t_messagebox.cpp", ("Abort_Basemap_Downgrade", "Abort_Basemap_Update", "Basemap_Update",
                             "Updating_Basemap"), "statement"),
    ("ui/t_menu_draw.cpp", ("No_Menus_Available",), "menu"),
    ("wpmanager/t_nav_group_search.cpp", ("Dist_Min_nm", "Dist_Max_nm", "Dist_Min_sm", "Dist_Max_sm", "Dist_Min_km",
                                          "Dist_Max_km", "Date_Format_mmddyy", "Date_Format_ddmmyy",
                                          "Date_Format_yymmdd"), "formlabel"),
    ("navdata/t_nav_data.cpp", ("No_new_nav_data_found", "Loaded_tracks", "Loaded_tracks_waypoints_and_routes",
                                "Loaded_tracks_waypoints_routes_and_groups", "Loaded_not_enough_memory",
                                "Nav_data_file_cut"), "note"),
    ("card/t_mmc.cpp", ("Successfully_saved", "Failure_saving", "Saving", "No_card_found", "No_card_found_BT_transfer",
                        "Deleting_all_images", "Deleting_all_recordings", "Deleting", "Deleted_all_images",
                        "Deleted_all_recordings", "Successfully_deleted"), "boldstatement"),
    ("card/t_mmc.cpp", ("Japanese_CD_Rudiraras",), "screenblock"),
    ("card/t_review.cpp", ("Name_", "Current_Ping", "Average_Ping", "Remaining", "Latitude", "Longitude", "Created"),
     "reviewlabel"),
    ("navscreens/t_nav_edit_list.cpp", ("Cursor_To", "Go_To", "Target"), "listtitle"),
    ("navigation/t_nav_target.cpp", ("Select_Lake_To_Move_Cursor_To", "Select_Lake"), "listtitle"),
    ("sensors/t_alarm_timer.cpp", ("Timer_Setup",), "timertitle"),
    ("sensors/t_alarm_timer.cpp", ("Timer_Hours", "Timer_Minutes", "Timer_Seconds"), "timerlabel"),
    ("sensors/t_alarm_timer.cpp", ("Timer_Start", "Save"), "timeraction"),
    ("navigation/t_nav_alarm.cpp", ("AIS_Alarm_for",), "note"),
    ("navigation/t_nav_target.cpp", ("Remove_Grid", "Remove_Target"), "menu"),
    ("ui/t_keyboard.cpp", ("Shutting_Down", "Shutdown_in_seconds"), "boldstatement"),
    ("navscreens/t_nav_info.cpp", ("Bow", "Stern", "Dimension_Port", "Starboard"), "inforow"),
    ("position/t_nmea_diag.cpp", ("COG", "Speed", "Top_4", "Avg_CNO", "Est_Pos_Error", "HDOP"), "gpsright"),
    ("position/t_nmea_diag.cpp", ("Time", "Date", "Source", "Fix_Type", "EAST_cap", "WEST_cap", "NORTH_cap",
                                  "SOUTH_cap"), "gpslabel"),
    ("position/t_nmea_diag.cpp", ("Direction_N", "Direction_E", "Direction_S", "Direction_W"), "skyletter"),
    # Start-up, power and demonstration screens.
    ("startup/t_startup_screens.cpp", ("Press_Right_Cursor_Arrow_to_Select",), "startkey"),
    ("startup/t_startup_screens.cpp", ("Demo_Mode",), "democount"),
    ("ui/t_keyboard_pos.cpp", ("Press_exit_to_leave_demo",), "exitbox"),
    ("ui/t_display.cpp", ("Standby",), "powerlabel"),
    ("ui/t_display.cpp", ("Night_Mode",), "powernight"),
    ("ui/t_display.cpp", ("Dim",), "powerdim"),
    # Accessory test, GPS diagnostic and waypoint data box.
    ("sensors/t_acc.cpp", ("Temperature", "Bluetooth_Remote", "Bluetooth_Remote_Dongle", "Heading_Sensor_GPS"),
     "accname"),
    ("position/t_nmea_diag.cpp", ("SD_Card", "MMC_Card1", "HCSD_Card"), "gpsright"),
    ("navigation/ibrf_render.cpp", ("NEXT",), "wptlabel"),
    # The root group's name, shown as any group's in the waypoint manager.
    ("navdata/t_nav_group_data.cpp", ("Home",), "grouppath"),
    ("navdata/t_nav_group_data.cpp", ("Home",), "wpmrow"),
    # Wireless remote: the pairing dialog and the sub-menus its helper registers.
    ("bluetooth/t_btremote.cpp", ("Remote_Sync_Left_Right", "Remote_Sync_Plus"), "syncstep"),
    ("bluetooth/t_btremote.cpp", ("Cancel",), "syncchoice"),
    ("bluetooth/t_btremote.cpp", ("Chart_Corvell", "Chart_Crv_Plus_Minus_Keys", "Chart_Crv_Menu_Key",
                                  "Chart_Crv_Menu_Press_And_Hold", "Chart_Rudiraras", "Chart_Nav_Plus_Minus_Keys",
                                  "Chart_Nav_Menu_Key", "Chart_Nav_Menu_Press_And_Hold", "Mark_Press_And_Hold"),
     "menu"),
    # Chart pane's status string under an open menu.
    ("chart/t_chart_view.cpp", ("Loading_Charts",), "chartloading"),
    # The menu's confirmation box: the sentences of an action list's choices.
    ("ui/t_menu_draw.cpp", ("Save_Current_Track", "Clear_Current_Track", "Delete_Waypoint_Confirm",
                            "Delete_Route_Confirm"), "statement"),
]
# Functions whose every object is drawn in one place: file, function, place.
BODIES = [
    ("wpmanager/t_nav_group_edit.cpp", "T_NAV_GROUP_pEditorHeading", "editorheading"),
]
# Values drawn on their label's line: file, label, values, place.
PAIRED = [
    ("startup/t_startup_screens.cpp", "Self_Test_LC", ("Passed_LC",), "statusvalue"),
    ("startup/t_startup_screens.cpp", "Total_Time_LC", ("hrs",), "statusvalue"),
    ("position/t_nmea_diag.cpp", "Source", ("Local_External_GPS_Receiver", "Local_Internal_GPS_Receiver", "Auto"),
     "gpsvalue"),
    ("position/t_nmea_diag.cpp", "Fix_Type", ("No_Fix", "Enhanced", "Fix_2D", "Fix_3D", "Unknown"), "gpsvalue"),
    # The accessory test rows: every name with either state.
    *[("sensors/t_acc.cpp", name, ("CONNECTED", "UNCONNECTED"), "accstate")
      for name in ("Temperature", "Speed", "GPS", "Bluetooth_Remote", "Bluetooth_Remote_Dongle", "Heading_Sensor_GPS")],
]
# The data-box choices: every "B" and "Q" item the database names is a value
# of the readout items' menus (file and lists of those items).
READOUT_ITEM = re.compile(r"H_DATABASE_bUpdateEverything\w*\s*\(\s*FCID_[BQ]\w{3}\b")
READOUT_TITLES = ("info/t_info.cpp", ("kReadouts", "kNavReadouts"))
# A menu's item list built entry by entry before it is registered.
MENU_LIST = re.compile(r"\bnames\[\w+\+\+\]\s*=")
ALIAS = re.compile(r"\bauto\s*\*?\s*(\w+)\s*=\s*([^;]+);")
ARRAY_DEF = re.compile(r"(?:MENU_TEXT|ARRAY_OF_STRING_PTRS\s*\*\s*const)\s+(\w+)\s*\[\w*\]\s*=\s*\{([^}]*)\}")

SECTIONS = [
    (re.compile(r"^Navigation engine: data-box titles", re.I), "databox"),
    (re.compile(r"^Waypoint manager page: sort choices", re.I), "wpmrow"),
]


def call_args(src, pos):
    """The top-level arguments of the call whose "(" is at pos."""
    args, depth, start = [], 0, pos + 1
    for i in range(pos, len(src)):
        c = src[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(src[start:i])
                return args
        elif c == "," and depth == 1:
            args.append(src[start:i])
            start = i + 1
    return args


def objects_in(text, names):
    """Names of objects in code: not a member, a called function or a structure reaching into its own."""
    return [w for w in re.findall(r"(?<![\w.>])(\w+)(?!\w|\s*(?:->|\.|\())", text) if w in names]


def sources(root):
    for path in sorted(glob.glob(os.path.join(root, "src", "**", "*.cpp"), recursive=True)):
        with open(path, encoding="utf-8", errors="replace") as f:
            src = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', f.read())
            yield os.path.relpath(path, root).replace(os.sep, "/"), re.sub(r"//[^\n]*", "", src)


def rule(where, callee, arg, place):
    """A call rule with the literal start of its callee, to skip code that cannot hold it."""
    return where, re.compile(r"(?<![\w.>])(%s)\s*\(" % callee), arg, place, re.match(r"\w*", callee).group(0)


# An untitled dialog wraps its text in the face its caller passes.
DIALOG_PLACES = {("bold", 17): "boldstatement", ("regular", 17): "statement", ("bold", 14): "boldstatement14"}


def dialog_face(src, before, arg):
    """(face, size) of a font argument: a font named in the expression, in the
    last assignment to its variable before the call, or in the body of the
    file's helper it calls (a helper given a size and a boldness by literals
    is read from those)."""
    text = arg
    m = re.fullmatch(r"\s*(\w+)\s*", arg) if "myriad_pro_" not in arg else None
    if m:
        found = list(re.finditer(r"\b%s\s*=\s*([^;]+);" % m.group(1), before))
        text = found[-1].group(1) if found else ""
    m = re.fullmatch(r"\s*(\w+)\s*\(([^()]*)\)\s*", arg)
    if m:
        lit = re.fullmatch(r"\s*(\d+)\s*,\s*(true|false)\s*", m.group(2))
        if lit:
            return ("bold" if lit.group(2) == "true" else "regular", int(lit.group(1)))
        d = re.search(r"\b%s\s*\(\s*(?:void)?\s*\)\s*\{" % m.group(1), src)
        text = call_args(src, d.end() - 1)[0] if d else ""
    faces = {("bold" if b else "regular", int(z)) for b, z in re.findall(r"myriad_pro_(bold_)?size(\d+)", text)}
    return faces.pop() if len(faces) == 1 else None


def dialog_place(rel, src, before, args, font):
    face = dialog_face(src, before, args[font]) if len(args) > font else None
    if face not in DIALOG_PLACES:
        sys.exit("lang_fit: %s draws a dialog in a face not read: %s" % (rel, args[font].strip()))
    return DIALOG_PLACES[face]


def resolved(place, rel, src, before, args):
    """A rule's place; one read off the call's own arguments is a function of them."""
    return place(rel, src, before, args) if callable(place) else place


FUNCTION = re.compile(r"^(?:[\w:<>*&]+\s+)+[*&]?(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?\{", re.M)


def wrappers(files, calls):
    """Functions that hand one of their parameters to a drawing call, as calls
    of their own: a module's exported function everywhere, a local helper in
    its own file. Two rounds find a helper of a helper."""
    found = []
    for _ in range(2):
        new = []
        for rel, src in files:
            for m in FUNCTION.finditer(src):
                fn, params = m.group(1), [re.findall(r"\w+", p)[-1] for p in m.group(2).split(",") if p.strip()
                                          and re.findall(r"\w+", p)]
                body = call_args(src, m.end() - 1)
                body = body[0] if body else ""
                rules = [r for r in calls + found if r[4] in body and r[0] in rel]
                for where, pat, arg, place, _ in rules:
                    for c in pat.finditer(body):
                        args = call_args(body, c.end() - 1)
                        for a in (args if arg is None else args[arg:arg + 1]):
                            for i, p in enumerate(params):
                                if re.search(r"\b%s\b" % p, a):
                                    scope = "" if re.match(r"[A-Z]+_[A-Z0-9_]*_?[vbpsu]", fn) else rel
                                    r = rule(scope, fn, i, resolved(place, rel, src, body[:c.start()], args))
                                    if all(o[0] != scope or o[4] != fn or o[2] != i for o in calls + found + new):
                                        new.append(r)
        found += new
    return found


def code_places(root, names, titles=None):
    """object -> set of places, from the registrations and drawing calls in src/.
    titles, when given, collects (object, place) -> the labels it shares a line with."""
    out = {}
    files = list(sources(root))
    arrays = {}
    for rel, src in files:
        for m in ARRAY_DEF.finditer(src):
            arrays.setdefault(m.group(1), []).extend(objects_in(m.group(2), names))
        for where, objs, place in NAMED:
            if rel.endswith(where):
                for n in objs:
                    if not objects_in(src, {n}):
                        sys.exit("lang_fit: %s no longer draws %s" % (where, n))
                    if n in names:
                        out.setdefault(n, set()).add(place)
        for where, fn, place in BODIES:
            m = re.search(r"\b%s\s*\([^)]*\)\s*\{" % fn, src) if rel.endswith(where) else None
            if m:
                for n in objects_in(call_args(src, m.end() - 1)[0], names):
                    out.setdefault(n, set()).add(place)
        for where, label, values, place in PAIRED:
            if rel.endswith(where):
                if not objects_in(src, {label}):
                    sys.exit("lang_fit: %s no longer draws %s" % (where, label))
                for n in values:
                    if n in names:
                        out.setdefault(n, set()).add(place)
                        if titles is not None:
                            titles.setdefault((n, place), set()).add(label)
        for where, table, place in TABLES:
            m = re.search(r"\b%s\s*\[[^]]*\]\s*=\s*\{" % table, src) if rel.endswith(where) else None
            if m:
                body = src[m.end() - 1:]
                for n in objects_in(body[:body.find("};")], names):
                    out.setdefault(n, set()).add(place)
    calls = [rule(where, callee, arg, place) for where, callee, arg, place in CALLS]
    calls += wrappers(files, calls)
    for rel, src in files:
        for m in MENU_CALL.finditer(src):
            kind, first, second = m.groups()
            if kind == "Tab":
                out.setdefault(first, set()).add("tab")
                continue
            out.setdefault(first, set()).add("menu")
            if second and kind.startswith("Main"):
                out.setdefault(second, set()).add("tab")
            elif second and kind.startswith("Floating"):
                out.setdefault(second, set()).add("menu")  # an item of the floating menu named first
        if "DIALOG" in src or "MESSAGEBOX" in src:
            for m in CHOICE_CALL.finditer(src):
                for n in m.groups():
                    out.setdefault(n, set()).add("choice")
        local = {m.group(1): arrays[m.group(1)] for m in ARRAY_DEF.finditer(src)}
        # A pointer that picks one of the file's lists stands for both.
        for m in ALIAS.finditer(src):
            picked = [n for w in re.findall(r"\b\w+\b", m.group(2)) if w in local for n in local[w]]
            if picked:
                local[m.group(1)] = picked

        def members(text, exact=False):
            """Objects of the lists a piece of code names: its own file's, or one by its whole name."""
            got = [n for w in re.findall(r"\b\w+\b", text) if w in local for n in local[w]]
            return got + (arrays.get(text.strip(), []) if exact and text.strip() not in local else [])

        for m in re.finditer(r"U_MENU_bRegister\w*\s*\(", src):
            args = call_args(src, m.end() - 1)
            if not args:
                continue
            # A floating menu's items follow the menu's own name.
            item = 1 if m.group(0).startswith("U_MENU_bRegisterFloating") and len(args) > 1 else 0
            title = objects_in(args[item], names)
            for n in members(args[0]):
                out.setdefault(n, set()).add("menu")
            for a in args[1:]:
                for n in members(a, exact=True):
                    out.setdefault(n, set()).add("menuvalue")
                    if titles is not None and title:
                        titles.setdefault((n, "menuvalue"), set()).add(title[0])
        if "wpmanager/" in rel:
            for m in re.finditer(r"\.pDisplayList\s*=\s*(\w+)", src):
                for n in members(m.group(1), exact=True):
                    out.setdefault(n, set()).add("formvalue")
        for m in MENU_LIST.finditer(src):
            line = src[m.start():src.find(";", m.start())]
            for n in objects_in(line, names) + members(line):
                out.setdefault(n, set()).add("menu")
        for where, pat, arg, place, lit in calls:
            if where not in rel or lit not in src:
                continue
            for m in pat.finditer(src):
                args = call_args(src, m.end() - 1)
                for a in (args if arg is None else args[arg:arg + 1]):
                    for n in objects_in(a, names):
                        out.setdefault(n, set()).add(resolved(place, rel, src, src[:m.start()], args))
        for pat, place in BUFFERS:
            for m in pat.finditer(src):
                line = src[m.start():src.find(";", m.start())]
                for n in objects_in(line, names):
                    out.setdefault(n, set()).add(place)
    readout_titles = [t for a in READOUT_TITLES[1] for t in arrays.get(a, [])]
    if any(rel.endswith(READOUT_TITLES[0]) for rel, _ in files) and not readout_titles:
        sys.exit("lang_fit: %s no longer lists the readout items" % READOUT_TITLES[0])
    for rel, src in (files if readout_titles else []):
        for m in READOUT_ITEM.finditer(src):
            args = call_args(src, src.index("(", m.start()))
            for n in objects_in(args[4] if len(args) > 4 else "", names):
                out.setdefault(n, set()).add("menuvalue")
                if titles is not None:
                    titles.setdefault((n, "menuvalue"), set()).update(readout_titles)
    return {n: p for n, p in out.items() if n in names}


def table_places(texts_path):
    """object -> place, from the groups of texts.tsv whose heading names where they are drawn."""
    out, place = {}, None
    with open(texts_path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# "):
                head = line[2:]
                hit = [p for r, p in SECTIONS if r.search(head)]
                place = hit[0] if hit else (place if head[:1].islower() else None)
                continue
            if not line.strip() or line.startswith("#"):
                continue
            if place:
                out[line.split("\t")[0]] = place
    return out


def choose_places(from_table, from_code, names):
    """object -> every place it is drawn in; it is held to each."""
    places = {}
    for n, p in from_table.items():
        if n in names:
            places.setdefault(n, set()).add(p)
    for n, ps in from_code.items():
        places.setdefault(n, set()).update(ps)
    return places


def unused(root, names):
    """Objects no source file but the generated tables names."""
    seen = set()
    for _, src in sources(root):
        seen.update(w for w in re.findall(r"\b\w+\b", src) if w in names)
    return set(names) - seen


def measure(tool, requests):
    """(object, face, size, wrap) -> {slot: width or lines}, from the unit's font engine."""
    req = "".join("%s\t%s\t%d%s\n" % (n, f, z, "\t%d" % w if w else "") for n, f, z, w in requests)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    r = subprocess.run([tool], input=req, capture_output=True, text=True, env=env)
    if r.returncode != 0:
        sys.exit("lang_fit: %s failed: %s" % (tool, r.stderr.strip()))
    answers = [re.fullmatch(r"(\w+)\t(\d+)\t(\d+)", line) for line in r.stdout.splitlines()]
    answers = [m for m in answers if m]
    out, k = {}, 0
    for key in requests:
        got = {}
        while k < len(answers) and answers[k].group(1) == key[0] and int(answers[k].group(2)) not in got:
            got[int(answers[k].group(2))] = int(answers[k].group(3))
            k += 1
        if len(got) != len(gen.CODES):
            sys.exit("lang_fit: no widths for %s" % key[0])
        out[key] = got
    return out


def requests_for(chosen, titles):
    req = set()
    for n, ps in chosen.items():
        for p in ps:
            face, size, width = PLACES[p][:3]
            req.add((n, face, size, 0))
            for w in PLACES[p][4:5] + PLACES[p][6:7]:
                for ww in w:
                    req.add((n, face, size, ww))
    for (n, p), ts in titles.items():
        face, size = PLACES[PARTNER.get(p, p)][:2]
        for t in ts:
            req.add((t, face, size, 0))
    return sorted(req)


def check(n, p, texts, got, titles):
    """(over messages, (slot, measure, limit) of the longest language) of one object in one place."""
    face, size, width = PLACES[p][:3]
    w = got[(n, face, size, 0)]
    if p in WIDE_ONLY:
        w = {slot: v for slot, v in w.items() if slot >= WIDE_SLOTS}
    over = []
    if len(PLACES[p]) > 4:
        wraps, most = PLACES[p][4], PLACES[p][5]
        lines = {}
        for slot in w:
            if len(PLACES[p]) > 6 and slot >= WIDE_SLOTS:
                wraps = PLACES[p][6]
            counts = [got[(n, face, size, ww)][slot] for ww in wraps]
            lines[slot] = next((c for c in counts if c <= most), counts[-1])
        # A box the English text already fills was made for it.
        limit = max(most, lines[0])
        for slot, c in sorted(lines.items()):
            if c > limit:
                over.append("OVER %s %s: %r wraps to %d lines at %d px, its place (%s) holds %d" % (
                    gen.CODES[slot], n, texts[slot], c, wraps[-1], p, limit))
        slot = max(lines, key=lambda s: lines[s])
        return over, (slot, lines[slot], limit, "lines")
    limits = {}
    for slot in w:
        limit = width
        if (n, p) in titles:
            pface, psize = PLACES[PARTNER.get(p, p)][:2]
            limit = width - max(got[(t, pface, psize, 0)][slot] for t in titles[(n, p)])
        elif p not in PARTNER and p not in EXACT and 0 in w:
            # The layout was drawn around the English text: where a box is wider
            # than its kind's usual place (a combined data box), English sets it.
            limit = max(limit, w[0])
        limits[slot] = limit
    for slot, width_ in sorted(w.items()):
        if width_ > limits[slot]:
            over.append("OVER %s %s: %r is %d px, its place (%s) holds %d" % (
                gen.CODES[slot], n, texts[slot], width_, p, limits[slot]))
    slot = max(w, key=lambda s: w[s] - limits[s])
    return over, (slot, w[slot], limits[slot], "px")


# Objects drawn where no width bounds them, by why: reason, file that draws
# them, objects.
REASONS = [
    ("composed into the card update message, which no screen of this build shows", "card/t_mmc_update.cpp",
     ("Abort_Flash_Downgrade", "Abort_Flash_Update", "flash_update_long1", "Flash_no_update")),
    ("a select list's long title, shown on the panel by its short one", "navscreens/t_nav_edit_list.cpp",
     ("Select_Waypoint_To_Move_Cursor_To", "Select_Point_To_Cursor_To", "Select_Waypoint_to_Go_To",
      "Nav_Select_Point_To_GoTo", "Select_Waypoint_to_Target")),
    ("named by the menu drawing for its layout, registered by no menu of this build", "ui/t_menu_draw.cpp",
     ("CHIRP_Config", "CHIRP_Imaging_LBM_Spectrum", "CHIRP_Imaging_NBM_Spectrum", "CHIRP_Imaging_Spectrum",
      "Chirp_Frequencies", "Coastal", "Copy_Loomet", "Depthweave_Options", "Harbor", "Hardness_Options",
      "Move_Loomet", "Navigate_To_End", "Navigate_To_Start", "Offshore", "Presentation", "Vegetation_Options",
      "View_Radar")),
    ("a value the scrolling information window wraps", "navscreens/t_nav_info.cpp",
     ("Aground", "At_Anchor", "Constrained_By_Draught", "Engaged_In_Fishing", "Greater_Ten_Meters",
      "Lower_Ten_Meters", "Moored", "Not_Under_Command", "Restricted_Man", "Under_Way_Using_Engine")),
    ("a fix type the GPS task names for a factory test, which no code of this build asks for", "position/t_nmea.cpp",
     ("Fix",)),
    ("the name a setting carries in the database, which no screen of this build shows", "ui/t_display.cpp",
     ("Color_Palette",)),
    ("the name a setting carries in the database, which no screen of this build shows", "sensors/t_tone.cpp",
     ("Tone_Mode",)),
    ("the name a setting carries in the database, which no screen of this build shows", "startup/t_startup.cpp",
     ("Time_of_Operation",)),
    ("measured for the power menu's width, drawn on none of its rows", "ui/t_display.cpp", ("Background",)),
    ("taken off the quick setup menu as it closes, put on it by no code of this build", "startup/t_startup.cpp",
     ("Water_Type", "Max_Depth", "Connected_Transducer")),
    ("the name of no capture, which the review shows blank", "card/t_mmc.cpp", ("None_",)),
    ("added to a route's name in the go-to list, whose panel grows with its widest row", "navdata/t_nav_twr.cpp",
     ("to_start", "to_end")),
]

# The chart view, its status lines and overlays, the data-box column's MOB bar
# and waypoint box, the AIS list and digit editor, the select lists' sort row,
# the route counts and the power, quick-setup and generic dialog menus.
PLACES.update({
    "chartstatus": ("bold", 14, 309, "chart pane status line: right-aligned 4 px inside the pane in a box 4 px wider "
                    "each side; the narrowest pane is the right half of a split beside the 160 px data-box column "
                    "(483 to 799 px)"),
    "nupbox": ("bold", 14, 101, "chart orientation label: from 6 px inside the 75 px box, which grows left by at "
               "most its width less 16 px, to the 46 px arrow centred 4 px inside the box's right end"),
    "wptboxlabel": ("bold", 9, 122, "waypoint data box's NEXT/END label: right-aligned at 156 px, clear of the "
                    "waypoint icon (at most 32 px) 2 px inside the box"),
    "mobat": ("bold", 17, 132, "MOB bar's position label: its width in the 17 px face is taken from the 304 px "
              "between the bar's separators, which the longitude right-aligned after it needs (172 px)"),
    "mobelapsed": ("bold", 14, 274, "MOB bar's elapsed-time label: over its value, from 360 px into the bar (which "
                   "starts right of the 160 px data-box column) to 6 px before the screen's edge"),
    "sunsuffix": ("bold", 16, 49, "sunrise and sunset time suffix (wide languages only): a one-digit hour's time "
                  "(62 px) and its suffix right-aligned at 155 px, clear of the 40 px sun icon 4 px inside the box"),
    "aislist": ("bold", 17, 620, "AIS target list title: centred 10 px inside each side of the 640 px list"),
    "aishint": ("bold", 17, 310, "AIS digit editor's hint \"Press [key] to save\": both words, the 24 px key and "
                "two 6 px gaps centred in the 350 px editor inside its 2 px frame"),
    "routecount": ("regular", 17, 314, "route's waypoint count line: from 310 px to 11 px inside the 382 px item box "
                   "ending at 671 px, less a two-digit count and its space (36 px)"),
    "morechoice": ("bold", 17, 112, "generic dialog's right choice \"(n) More\": the 168 px of a choice less a "
                   "two-digit count in brackets and its space (56 px)"),
    "quicktitle": ("bold", 17, 396, "quick setup menu title: 11 px inside each side of the menu, at least 418 px "
                   "wide"),
    "powermenu": ("regular", 17, 770, "power menu row title: the menu grows to the title, 14 px and its value "
                  "column, at most the screen less its frame"),
})
PARTNER.update({"aishint": "aishint"})
# Places drawn only in the wide languages: the others never show the text.
WIDE_ONLY = {"sunsuffix"}
# Places of a fixed layout that was not drawn round the English text: English
# is held to them as every other language is.
EXACT = {"dttitle", "dtrow", "dtfield", "dtquestion", "dtconfirm", "dtno", "dtyes"}
# The chart's services reach the navigation banner through its table.
CALLS += [("", r"(?:\w+(?:\(\))?(?:\.|->))+pfnSetNavUI(?:Note|Error)", 0, "note")]
BODIES += [("chart/t_chart_info.cpp", "NoteOf", "note"),
           ("navigation/t_nav_overlay.cpp", "T_NAV_OVERLAY_pOrientationText", "nupbox")]
TABLES += [("ui/u_viewselectmenu.cpp", "kEngines", "menu"),
           ("navigation/t_nav_settings.cpp", "kViews", "menu")]  # a view's name is its row in the Views tab
PAIRED += [
    ("chart/t_chart_menu.cpp", "Map_Source", ("Auto", "Lindel", "Vexmap", "Chart_Card", "FishNChip_Card",
                                              "Shoalbook"), "menuvalue"),
    ("navscreens/t_nav_edit_ais.cpp", "Press", ("To_Save",), "aishint"),
]
NAMED += [
    ("chart/t_chart_view.cpp", ("Map_Offset_Active", "No_Chart", "Overzoom"), "chartstatus"),
    ("position/t_nmea_diag.cpp", ("Chart_Card",), "gpsright"),
    ("navigation/ibrf_render.cpp", ("END",), "wptboxlabel"),
    ("navigation/ibrf_render.cpp", ("am", "pm"), "sunsuffix"),
    ("info/t_info_layer.cpp", ("MOB_at",), "mobat"),
    ("info/t_info_layer.cpp", ("Elapsed_Time",), "mobelapsed"),
    ("navscreens/t_nav_edit_ais.cpp", ("AIS_List",), "aislist"),
    ("navscreens/t_nav_edit_ais.cpp", ("Press",), "aishint"),
    ("navscreens/t_nav_edit_rte.cpp", ("Waypoints",), "routecount"),
    ("wpmanager/t_nav_group_routeinfo.cpp", ("Waypoints",), "routecount"),
    ("ui/u_dialog.cpp", ("Close",), "choice"),
    ("ui/u_dialog.cpp", ("More",), "morechoice"),
    ("ui/t_menu_draw.cpp", ("Quick_Setup",), "quicktitle"),
    ("ui/t_display.cpp", ("Light",), "powermenu"),
]
REASONS += [
    ("named by the menu drawing for its layout, registered by no menu of this build", "ui/t_menu_draw.cpp",
     ("Weather",)),
    ("named to take down a floating menu no code of this build puts up", "navigation/t_nav_mark.cpp",
     ("Mark_Menu",)),
    ("a unit no setting or data item of this build is shown in", "core/h_units.cpp",
     ("seconds", "Volume_Gallons", "Volume_Liters")),
    ("a ladder label floating on the chart beside the boat's course marks, in no box", "navigation/t_nav_boat.cpp",
     ("Minutes_Short", "More_Than_One_Day")),
    ("a temporary waypoint's name, held to the waypoint name field and drawn where names are",
     "navigation/t_nav_route.cpp", ("Nav_Start_Name",)),
    ("the menu's confirmation template: as wide as the choice and title filled into it; every choice the unit "
     "registers with a confirmation has a sentence of its own, measured", "ui/t_menu_draw.cpp",
     ("Confirm_Choice_Title",)),
]

# Objects not yet given a place, by the part of the unit that draws them:
# the label, then the source paths whose uses put an object there (first
# match wins). Each still needs its face and width read off that code.
AREAS = [
    ("startup and system screens", ("startup/", "ui/t_keyboard", "ui/t_display", "card/t_mmc_update")),
    ("information screens and AIS rows", ("navscreens/t_nav_info", "position/ais_", "position/t_nmea_ais",
                                          "navigation/t_nav_ais", "navscreens/t_nav_edit_ais")),
    ("GPS and sensor screens", ("position/t_nmea", "sensors/", "info/t_info_instrument")),
    ("navigation edit screens", ("navscreens/",)),
    ("waypoint manager forms and search", ("wpmanager/",)),
    ("data-box column and chart overlays", ("info/", "navigation/t_nav_overlay", "navigation/t_nav_boat",
                                            "navigation/ibrf_render", "navigation/t_nav_highway")),
    ("route names and navigation words", ("navigation/",)),
    ("wireless remote screens", ("bluetooth/",)),
    ("card, capture and review", ("card/", "navdata/")),
    ("chart view and chart menus", ("chart/", "chart3d/", "fishing/", "portinfo/", "app/")),
    ("menus, dialogs and units", ("ui/", "core/", "geo/", "graphics/")),
]



# The navigation edit screens (selection lists, route and track screens) and
# the waypoint manager's forms, route information and notes.
PLACES.update({
    "sortlabel": ("regular", 17, 245, "selection list's sort row caption: 11 px inside each side of the list panel, "
                  "at least 267 px wide"),
    "sortvalue": ("bold", 17, 245, "selection list's sort choice: right-aligned 11 px inside the panel (at least "
                  "267 px), on the line of its caption from 11 px"),
    "rtedirlabel": ("bold", 17, 153, "route selection's direction row: from 341 px to its choice box at 494 px"),
    "rtedirvalue": ("bold", 14, 107, "route selection's direction choice: centred in its 111 px box at 494 px, "
                    "2 px inside each side"),
    "rtecolumn": ("bold", 14, 243, "route edit column caption: right-aligned at 710 px in the route column from "
                  "466 px (at 420 px in the waypoint column from 176 px)"),
    "legcaption": ("bold", 17, 211, "route information's first row: from 296 px to the leg's distance right-aligned "
                   "at 595 px, less a three-figure distance (99.9nm, 78 px) and a 10 px gap"),
    "edittitle": ("bold", 17, 390, "track appearance title: 10 px inside each side of the 410 px panel"),
    "trackvalue": ("bold", 17, 138, "track appearance value: centred at three quarters of the 410 px panel, the "
                   "29 px selection arrows 4 px off it inside the panel"),
    "iteminfo": ("regular", 17, 289, "edit screens' item box line: from 306 px after a point count (65535 and a "
                 "space, 74 px) to the box's inner edge at 669 px"),
    "formfooter": ("bold", 17, 317, "waypoint manager track form's footer: 10 px inside each side of the 420 px "
                   "window after a point count (65535 and a space, 83 px)"),
    "formsave": ("bold", 17, 357, "waypoint manager form's action row: from 11 px inside the 410 px window to the "
                 "30 px action arrow 12 px before its edge"),
    "routeinforow": ("regular", 17, 377, "waypoint manager route information row: from 10 px inside the window (at "
                     "least 410 px) to its row rule 23 px before the edge"),
    "routeinfotitle": ("bold", 17, 311, "waypoint manager route information title: the window grows with the "
                       "title and the route's name up to the 640 px pane beside the data-box column, less 25 px "
                       "and ': ' with a full 19-character name (304 px)"),
    "wpmsort": ("bold", 17, 236, "waypoint manager sort choice: centred in the 320 px left pane beside the "
                "data-box column between 29 px selection arrows 13 px off it"),
})
PARTNER.update({"sortvalue": "sortlabel"})
CALLS += [
    ("navscreens/t_nav_edit_track", r"OpenLook", 1, "edittitle"),
    ("wpmanager/t_nav_group_route", r"SaveField", 0, "formsave"),
    ("wpmanager/t_nav_group_grpedit", r"InitFields", 1, "formsave"),
]
TABLES += [("wpmanager/t_nav_group_render.cpp", "kSortChoices", "wpmsort")]
NAMED += [
    ("navscreens/t_nav_edit_list.cpp", ("Sort_By",), "sortlabel"),
    ("navscreens/t_nav_edit_rte.cpp", ("Direction",), "rtedirlabel"),
    ("navscreens/t_nav_edit_rte.cpp", ("Reverse", "Wpm_Forward"), "rtedirvalue"),
    ("navscreens/t_nav_edit_rte.cpp", ("In_Route", "Detail_All"), "rtecolumn"),
    ("navscreens/t_nav_edit_rte.cpp", ("Current_Position",), "legcaption"),
    ("navscreens/t_nav_edit_track.cpp", ("Random", "Visible", "Hidden"), "trackvalue"),
    ("navscreens/t_nav_edit_trk.cpp", ("Trackpoints",), "iteminfo"),
    ("wpmanager/t_nav_group_track.cpp", ("Trackpoints",), "formfooter"),
    ("wpmanager/t_nav_group_routeinfo.cpp", ("Current_Position",), "routeinforow"),
    ("wpmanager/t_nav_group_routeinfo.cpp", ("Route_Info",), "routeinfotitle"),
]
PAIRED += [
    ("navscreens/t_nav_edit_list.cpp", "Sort_By", ("Name", "Time", "Distance", "Waypoints", "Stayfixs", "Routes",
                                                   "Loomets", "Choices_A_F", "Choices_G_L", "Choices_M_R",
                                                   "Choices_S_Z", "Choices_Hi_Def"), "sortvalue"),
]
BODIES += [("wpmanager/t_nav_group_keys.cpp", "KindWord", "note")]  # the kind word leading a group note
REASONS += [
    ("the route edit's Up/Down/Delete menu, which grows to its widest row", "navscreens/t_nav_edit_rte.cpp",
     ("Up", "Down")),
    ("the character editor's table of characters, stepped through one at a time in its cell",
     "wpmanager/t_nav_group_edit.cpp", ("Alphabet",)),
]


def unmeasured_reasons(root, names, chosen, reasons=REASONS):
    """reason -> the unmeasured objects it covers."""
    out = {}
    left = set(names) - set(chosen)
    out["never drawn"] = unused(root, left)
    left -= out["never drawn"]
    # The layout was made for the English text: an object no language
    # changes is as wide as English wherever it is drawn.
    out["same in every language"] = {n for n in left if len(set(names[n]["slots"])) == 1}
    left -= out["same in every language"]
    files = list(sources(root))
    for reason, where, objs in reasons:
        src = next((src for rel, src in files if rel.endswith(where)), "")
        for n in objs:
            if not objects_in(src, {n}):
                sys.exit("lang_fit: %s no longer draws %s" % (where, n))
        hit = left & set(objs)
        if hit:
            out.setdefault(reason, set()).update(hit)
            left -= hit
    for rel, src in files:
        label = next((a for a, paths in AREAS if any(p in rel for p in paths)), "elsewhere")
        hit = left & set(objects_in(src, left))
        if hit:
            out.setdefault("not placed (%s)" % label, set()).update(hit)
            left -= hit
    return {r: v for r, v in out.items() if v}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 every text fits its place, 1 a text over its place, a "
                                        "place no longer drawn, or an input unreadable (named), 2 usage")
    ap.add_argument("--tool", required=True, metavar="LANGFIT", help="the built langfit tool (build/*/tools/langfit)")
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                    help="the source tree (default the one this file is in)")
    ap.add_argument("--places", action="store_true", help="also print each object's places")
    ap.add_argument("--all", action="store_true", help="also every text's fit and the unmeasured objects")
    a = ap.parse_args()
    if not os.access(a.tool, os.X_OK):
        sys.exit("lang_fit: cannot run %s" % a.tool)
    try:
        check_all(a)
    except (OSError, gen.Fault) as e:
        sys.exit("lang_fit: %s" % e)


def check_all(a):
    texts = os.path.join(a.root, "src/core/lang/texts.tsv")
    charset = gen.load_charset(a.root)
    rows = gen.read_table(texts)
    gen.merge(rows, os.path.dirname(texts), charset)
    by_name = {r["name"]: r for r in rows if r["template"]}
    titles = {}
    chosen = choose_places(table_places(texts), code_places(a.root, by_name, titles), by_name)
    if a.places:
        for n in sorted(chosen):
            print("%s\t%s" % (n, " ".join(sorted(chosen[n]))))
    got = measure(a.tool, requests_for(chosen, titles))
    over, tight = [], []
    for n in sorted(chosen):
        for p in sorted(chosen[n]):
            o, (slot, m, limit, unit) = check(n, p, by_name[n]["slots"], got, titles)
            over += o
            if a.all or m * 10 > limit * 9:
                tight.append("longest %s %s: %r %d of %d %s (%s)" % (
                    gen.CODES[slot], n, by_name[n]["slots"][slot], m, limit, unit, p))
    for t in tight:
        print(t)
    for o in over:
        print(o)
    reasons = unmeasured_reasons(a.root, by_name, chosen)
    if a.all:
        for r in sorted(reasons):
            print("unmeasured: %s: %s" % (r, " ".join(sorted(reasons[r]))))
    counts = {}
    for ps in chosen.values():
        for p in ps:
            counts[p] = counts.get(p, 0) + 1
    print("fit: %d objects measured (%s), %d unmeasured (%s), %d texts over their place" % (
        len(chosen), ", ".join("%s %d" % kv for kv in sorted(counts.items())),
        sum(len(v) for v in reasons.values()),
        ", ".join("%s %d" % (r, len(v)) for r, v in sorted(reasons.items())), len(over)))
    sys.exit(1 if over else 0)


if __name__ == "__main__":
    main()
