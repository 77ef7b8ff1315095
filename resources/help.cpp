#include "resources/help.h"

#include "resources/dialogs.h"

const char* const KEYS_AND_MENUS_HELP =
    "Keys\n"
    "  Up / Down arrow, mouse wheel: map resolution one level up (more detail) or down\n"
    "  F1: this help\n"
    "  Ctrl+Q: end the program (File / Exit)\n"
    "\n"
    "Menus (a mark shows what is on)\n"
    "  File / Exit: end the program\n"
    "  Mode / GPS: start following the receiver; Mode / Reset: stop it\n"
    "  Setup / Comm: the receiver's port, format and speed (while the GPS mode is off)\n"
    "  Setup / Sound, Data, Waypoint, Contour On or Off: site sounds, the read-out panel, noted "
    "places on the map, contours\n"
    "  Setup / Places option: which kinds of place names the map shows\n"
    "  Instrumentation / Trace on, off: record the journey; Simmulation on, off: play a recorded one\n"
    "  Map / Resolution: the level, 1 Low (the whole region) to 6 High (streets)\n"
    "  Map / Collection: Travel (the maps) or a tour (Gettysburg, Antietam, Virginia, Parks)\n"
    "  Map / Window: the overview window; Fast Draw or Normal Draw: fewer or all map details\n"
    "  Help / About Quendrel: the version and where each map drive's data comes from\n"
    "\n"
    "A click on the map notes the place clicked, or shows the note of a noted place near it.";

namespace {

constexpr const char* PLACES_OPTIONS_HELP =
    "Check the kinds of place names the map shows (bays, bridges, churches, towns and so on); "
    "OK keeps the choice for the maps drawn from now on, Cancel leaves it as it was.";
constexpr const char* SITE_CAPTURE_HELP =
    "Notes the place you clicked: give it a short tag and a description. OK writes it to the places "
    "file of the maps' drive (the map marks noted places when Waypoint is on); Cancel notes nothing.";

}  // namespace

const char* dialogHelp(int dialogId) {
  switch (dialogId) {
    case DLG_PLACES_OPTIONS:
      return PLACES_OPTIONS_HELP;
    case DLG_SITE_CAPTURE:
      return SITE_CAPTURE_HELP;
    default:
      return nullptr;
  }
}

const char* dialogHelpTitle(int dialogId) {
  switch (dialogId) {
    case DLG_PLACES_OPTIONS:
      return "Place Names Display Options - Help";
    case DLG_SITE_CAPTURE:
      return "Site Information Capture - Help";
    default:
      return HELP_TITLE;
  }
}
