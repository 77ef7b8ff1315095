#pragma once
// The program's help: the keys and menus (Help / Keys and menus, F1) and each dialog's own help
// (its Help button).

inline constexpr const char* HELP_TITLE = "Quendrel - Help";
inline constexpr const char* ABOUT_TITLE = "About Quendrel";
inline constexpr const char* PROGRAM_VERSION = "1.0";

// The keys and menus in short.
extern const char* const KEYS_AND_MENUS_HELP;

// The help of dialog id (DialogId), or nullptr for a dialog without a Help button.
const char* dialogHelp(int dialogId);
// The title of a dialog's help box: the dialog's title and " - Help".
const char* dialogHelpTitle(int dialogId);
