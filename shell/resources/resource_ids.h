// Numeric ids of the shell's resources and controls, shared by korvex.rc and the C++ code.
// The mode dialog is named, not numbered: "DIALOG_SELECTION1".
#pragma once

#define IDI_KORVEX 101
#define IDR_MAIN_MENU 102
#define IDS_PRODUCT_TITLE 1

#define IDC_MODE_SOFTWARE 1000
#define IDC_MODE_DIRECTDRAW 1001
#define IDC_MODE_OPENGL 1002
#define IDC_MODE_DIRECT3D 1003

#define IDM_FILE_OPEN_ASE 40001
#define IDM_FILE_EXIT 40002
#define IDM_HELP_ABOUT 40003
#define IDM_RENDER_FOG 40004
#define IDM_RENDER_MODEL_TEXTURE 40300

// The viewer's additions: the View menu, Save Image, the key list (40100-40199) and the recent
// files of the File menu (40200-40207, most recent first).
#define IDM_VIEW_FRAME 40101
#define IDM_VIEW_RESET 40102
#define IDM_FILE_SAVE_IMAGE 40103
#define IDM_HELP_KEYS 40104
#define IDM_FILE_RECENT_SEPARATOR 40199
#define IDM_FILE_RECENT_FIRST 40200
#define IDM_FILE_RECENT_LAST 40207
