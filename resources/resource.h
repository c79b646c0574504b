// Resource and command identifiers of the workbench.
#pragma once

// Button bitmaps (144 x 32, 16 colours)
#define IDB_NEXT 101
#define IDB_EXIT 102
#define IDB_RESTART 103
#define IDB_UNSELECT_ALL 108
#define IDB_SELECT_ALL 109

// Menu
#define IDR_MAINMENU 104

// Dialog templates
#define IDD_CREATE_SERIES 105
#define IDD_SERIES_STRUCTURE 106
#define IDD_REQUIRED_ETALONS 107
#define IDD_LOCATION_PARAMETERS 110
#define IDD_SUBSET_SETTINGS 111
#define IDD_DRAWING_SETTINGS 112
#define IDD_SHOW_STAT_PARAMS 113
#define IDD_SHOW_STAT 114

// Child edit control of the series-parameters chart
#define IDC_TMIN_TEXT 225

// Menu commands
#define IDM_CREATE_SERIES_DLG 40001      // " Create series... "
#define IDM_NEW_PULSES 40002             // " New pulses... "
#define IDM_SAVE_IMAGE 40003             // " Save image as..."
#define IDM_EXIT 40004                   // " Exit"
#define IDM_TASK_DETECTION 40005
#define IDM_TASK_RECOGNITION 40006
#define IDM_TASK_JOINT 40007
#define IDM_TYPE_FIXED_WHOLE 40008       // series type 1
#define IDM_TYPE_UNFIXED_WHOLE 40009     // series type 4
#define IDM_TYPE_FIXED_CUTOFF 40010      // series type 2
#define IDM_TYPE_UNFIXED_CUTOFF 40011    // series type 8
#define IDM_STAT_SIMULATION 40012
#define IDM_ELSE_CREATE_SERIES 40014     // " Create Series..." (no action)
#define IDM_SHOW_STAT_SIMULATION 40015
#define IDM_SELECT_SET_OF_PULSES 40016
#define IDM_PROCESS_SAME 40017
#define IDM_PROCESS_NEXT 40018
#define IDM_MORE_DETAILS 40019
#define IDM_TYPE_MORE_DETAILS 40020
#define IDM_FIXED_CASE 40021
#define IDM_UNFIXED_CASE 40022
#define IDM_REPEAT_DETECTION 40023
#define IDM_REPEAT_RECOGNITION 40024
#define IDM_REPEAT_JOINT 40025
#define IDM_REPEAT_SERIES_PROCESSING 40026
#define IDM_TASK_SERIES_PROCESSING 40027
#define IDM_TYPE_FIXED_TUPLES 40028      // series type 36
#define IDM_SUBSET_SETTINGS 40029
#define IDM_DRAWING_SETTINGS 40030
#define IDM_VIEW_SERIES_PARAMS 40031
#define IDM_TYPE_UNFIXED_TUPLES 40032    // series type 40
#define IDM_DEBUG_REPEAT 40033

// Internal commands the program sends itself (204 to 224)
#define IDC_CMD_FIRST 204
#define IDC_CMD_LAST 224
