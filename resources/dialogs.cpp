#include "resources/dialogs.h"

#include <array>

#include "mapdata/place_record.h"

namespace {

using platform::ControlClass;
using platform::ControlDef;
using platform::DialogTemplate;

// Radio buttons listed one after another form one group: the ports, then the formats.
// The format group is widened and raised for the third format, whose name is the longest.
constexpr std::array<ControlDef, 13> commSetupControls{{
    {IDC_COMM_PORT_GROUP, ControlClass::GroupBox, "Comm Port", 18, 33, 41, 68},
    {IDC_COM1, ControlClass::RadioButton, "COM1", 21, 83, 36, 8},
    {IDC_COM2, ControlClass::RadioButton, "COM2", 21, 68, 36, 8},
    {IDC_COM3, ControlClass::RadioButton, "COM3", 21, 53, 36, 8},
    {IDC_COM4, ControlClass::RadioButton, "COM4", 21, 38, 36, 8},
    {IDC_COMM_FORMAT_GROUP, ControlClass::GroupBox, "Comm Format", 81, 62, 120, 39},
    {IDC_NMEA_1_5, ControlClass::RadioButton, "NMEA 0183 1.5", 84, 86, 57, 7},
    {IDC_NMEA_2_0, ControlClass::RadioButton, "NMEA 0183 2.0", 84, 76, 57, 8},
    {IDC_NMEA_ANY, ControlClass::RadioButton, "NMEA 0183 (any receiver)", 84, 65, 114, 8},
    {IDC_PORT_SPEED, ControlClass::SpinButton, "Port Speed", 78, 39, 76, 9},
    {IDC_PORT_SPEED_GROUP, ControlClass::GroupBox, "Port Speed", 76, 35, 80, 25},
    {IDC_COMM_DONE, ControlClass::PushButton, "Done", 20, 7, 43, 20, 0, true},
    {IDC_COMM_CANCEL, ControlClass::PushButton, "Cancel", 76, 7, 43, 20},
}};

constexpr DialogTemplate commSetupDialog{DLG_COMM_SETUP, "Communications Setup", 32, 26, 205, 108, commSetupControls};

// The fifteen category boxes from top to bottom.
constexpr std::array<ControlDef, 18> placesOptionsControls{{
    {IDC_OK, ControlClass::PushButton, "OK", 87, 135, 51, 14, 0, true},
    {IDC_CANCEL, ControlClass::PushButton, "Cancel", 87, 117, 51, 14},
    {IDC_HELP, ControlClass::PushButton, "Help", 87, 99, 51, 14},
    {1001, ControlClass::CheckBox, "Bays", 9, 158, 50, 6},
    {1002, ControlClass::CheckBox, "Bridges", 9, 148, 50, 6},
    {1003, ControlClass::CheckBox, "Cemeteries", 9, 138, 50, 6},
    {1004, ControlClass::CheckBox, "Churches", 9, 128, 50, 6},
    {1005, ControlClass::CheckBox, "Civil Sites", 9, 117, 50, 6},
    {1006, ControlClass::CheckBox, "Dams", 9, 106, 50, 6},
    {1007, ControlClass::CheckBox, "Hospitals", 9, 95, 50, 6},
    {1008, ControlClass::CheckBox, "Locales", 9, 85, 50, 6},
    {1009, ControlClass::CheckBox, "Parks", 9, 75, 50, 6},
    {1010, ControlClass::CheckBox, "Places", 9, 64, 50, 6},
    {1011, ControlClass::CheckBox, "Reservoirs", 9, 53, 50, 6},
    {1012, ControlClass::CheckBox, "Schools", 9, 42, 50, 6},
    {1013, ControlClass::CheckBox, "Streams", 9, 30, 50, 6},
    {1014, ControlClass::CheckBox, "Towers", 9, 18, 50, 6},
    {1099, ControlClass::CheckBox, "Other", 9, 6, 50, 6},
}};

constexpr DialogTemplate placesOptionsDialog{DLG_PLACES_OPTIONS, "Place Names Display Options", 53, 1, 147, 167,
                                             placesOptionsControls};

// The site fields hold what a record of the places file holds, in its 8-bit characters.
constexpr int TAG_CHARS = static_cast<int>(mapdata::PLACE_TAG_USED);
constexpr int DESCRIPTION_CHARS = static_cast<int>(mapdata::PLACE_DESCRIPTION_SIZE) - 1;

constexpr std::array<ControlDef, 7> siteCaptureControls{{
    {IDC_OK, ControlClass::PushButton, "OK", 6, 4, 51, 14, 0, true},
    {IDC_CANCEL, ControlClass::PushButton, "Cancel", 60, 4, 51, 14},
    {IDC_HELP, ControlClass::PushButton, "Help", 114, 4, 51, 14},
    {IDC_CAPTURE_TAG_LABEL, ControlClass::Text, "Site Tag", 9, 100, 45, 8},
    {IDC_CAPTURE_TAG, ControlClass::EntryField, "", 11, 87, 72, 8, TAG_CHARS, false, true},
    {IDC_CAPTURE_DESCRIPTION_LABEL, ControlClass::Text, "Site Description", 8, 74, 57, 8},
    {IDC_CAPTURE_DESCRIPTION, ControlClass::MultiLineEdit, " ", 9, 22, 269, 49, DESCRIPTION_CHARS, false, true},
}};

constexpr DialogTemplate siteCaptureDialog{DLG_SITE_CAPTURE, "Site Information Capture", 5, 40, 292, 113,
                                           siteCaptureControls};

constexpr std::array<ControlDef, 9> siteDisplayControls{{
    {IDC_DISPLAY_DONE, ControlClass::PushButton, "Done", 9, 7, 34, 16, 0, true},
    {IDC_DISPLAY_TAG_LABEL, ControlClass::Text, "Site Tag", 9, 115, 45, 8},
    {IDC_DISPLAY_LATITUDE_LABEL, ControlClass::Text, "Latitude", 93, 115, 45, 8},
    {IDC_DISPLAY_LONGITUDE_LABEL, ControlClass::Text, "Longitude", 175, 115, 45, 8},
    {IDC_DISPLAY_TAG, ControlClass::EntryField, " ", 11, 102, 60, 8, TAG_CHARS, false, true},
    {IDC_DISPLAY_LATITUDE, ControlClass::EntryField, " ", 94, 102, 60, 8},
    {IDC_DISPLAY_LONGITUDE, ControlClass::EntryField, " ", 177, 102, 60, 8},
    {IDC_DISPLAY_INFORMATION_LABEL, ControlClass::Text, "Site Information", 9, 86, 66, 8},
    {IDC_DISPLAY_DESCRIPTION, ControlClass::MultiLineEdit, " ", 9, 32, 263, 50, DESCRIPTION_CHARS, false, true},
}};

constexpr DialogTemplate siteDisplayDialog{DLG_SITE_DISPLAY, "Site Information Display", 6, 26, 290, 127,
                                           siteDisplayControls};

}  // namespace

const platform::DialogTemplate* dialogTemplate(int id) {
  switch (id) {
    case DLG_PLACES_OPTIONS:
      return &placesOptionsDialog;
    case DLG_SITE_CAPTURE:
      return &siteCaptureDialog;
    case DLG_SITE_DISPLAY:
      return &siteDisplayDialog;
    case DLG_COMM_SETUP:
      return &commSetupDialog;
    default:
      return nullptr;
  }
}
