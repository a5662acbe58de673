// Numeric ids of the shell's resources and controls, shared by korvex.rc and the C++ code.
// The mode dialog is named, not numbered: "DIALOG_SELECTION1".
#pragma once

#define IDI_KORVEX 101
#define IDR_MAIN_MENU 102
#define IDR_MAIN_ACCELERATORS 103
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

// The window's settings and full screen (40400-40499): the View and Render items beside the
// originals, the point sizes one radio group of five consecutive ids.
#define IDM_VIEW_FULL_SCREEN 40401
#define IDM_VIEW_CLIP_NEAR_PLANE 40402
#define IDM_RENDER_VERTEX_COLORS 40403
#define IDM_VIEW_POINT_SIZE_FIRST 40411 // Point Size 1; 40412 .. 40415 are sizes 2 .. 5
#define IDM_VIEW_POINT_SIZE_LAST 40415
