#include "shell/comm_setup_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/message_box.h"
#include "platform/profile.h"
#include "resources/dialogs.h"
#include "shell/program_state.h"

namespace {

// The spin field is read into a buffer of five characters and the terminator.
constexpr std::size_t SPEED_TEXT_LENGTH = 5;
constexpr unsigned MB_INFORMATION_STYLE = platform::MB_OK | platform::MB_INFORMATION | platform::MB_MOVEABLE;

std::string_view firstFour(std::string_view text) {
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  return text.substr(0, 4);
}

void initialiseControls(platform::WindowHandle dialog) {
  const ProgramState& s = programState();
  if (s.nmeaVersion == 1) platform::setCheck(dialog, IDC_NMEA_1_5, true);
  if (s.nmeaVersion == 2) platform::setCheck(dialog, IDC_NMEA_2_0, true);
  if (s.nmeaVersion == 3) platform::setCheck(dialog, IDC_NMEA_ANY, true);
  for (std::size_t i = 0; i < COMM_PORT_NAMES.size(); ++i)
    if (sameFirstFour(COMM_PORT_NAMES[i], s.commPortName))
      platform::setCheck(dialog, IDC_COM1 + static_cast<int>(i), true);
  platform::setSpinArray(dialog, IDC_PORT_SPEED, PORT_SPEEDS);
  platform::setSpinIndex(dialog, IDC_PORT_SPEED, speedIndexOf(s.baudRate));
}

// The speeds offered, as the message names them: "1200, 2400, 4800, 9600 or 19200".
std::string offeredSpeeds() {
  std::string list;
  for (std::size_t i = 0; i < PORT_SPEEDS.size(); ++i) {
    if (i > 0) list += i + 1 == PORT_SPEEDS.size() ? " or " : ", ";
    list += PORT_SPEEDS[i];
  }
  return list;
}

// Takes the settings shown; false, with nothing taken, when the speed typed is none of those
// offered: the user is told which are, and the dialog stays open for a speed that is.
bool acceptControls(platform::WindowHandle dialog) {
  ProgramState& s = programState();
  const std::string typed = platform::queryControlText(dialog, IDC_PORT_SPEED);
  const char* speed = speedMatching(typed);
  if (!speed) {
    platform::messageBox(speedNotOfferedText(typed), COMM_SETUP_TITLE, MB_INFORMATION_STYLE);
    return false;
  }
  bool portShown = false;
  for (std::size_t i = 0; i < COMM_PORT_NAMES.size(); ++i)
    if (platform::queryCheck(dialog, IDC_COM1 + static_cast<int>(i))) {
      s.commPortName = std::string(COMM_PORT_NAMES[i], PORT_NAME_LENGTH);
      portShown = true;
    }
  if (platform::queryCheck(dialog, IDC_NMEA_1_5)) s.nmeaVersion = 1;
  if (platform::queryCheck(dialog, IDC_NMEA_2_0)) s.nmeaVersion = 2;
  if (platform::queryCheck(dialog, IDC_NMEA_ANY)) s.nmeaVersion = 3;

  s.baudRate = static_cast<unsigned>(std::strtoul(speed, nullptr, 10));

  // A port no button shows (a device path, a gpsd name, COM5) stays in the profile as it was.
  if (portShown) platform::profileWriteString(COMM_PROFILE_APPLICATION, COMM_PROFILE_PORT_KEY, s.commPortName);
  platform::profileWriteString(COMM_PROFILE_APPLICATION, COMM_PROFILE_FORMAT_KEY, std::to_string(s.nmeaVersion.load()));
  platform::profileWriteString(COMM_PROFILE_APPLICATION, COMM_PROFILE_SPEED_KEY, speed);
  return true;
}

}  // namespace

bool sameFirstFour(std::string_view a, std::string_view b) { return firstFour(a) == firstFour(b); }

int speedIndexOf(unsigned baudRate) {
  const std::string shown = std::to_string(baudRate);
  int index = DEFAULT_SPEED_INDEX;
  for (std::size_t i = 0; i < PORT_SPEEDS.size(); ++i)
    if (sameFirstFour(PORT_SPEEDS[i], shown)) index = static_cast<int>(i);
  return index;
}

const char* speedMatching(std::string_view typed) {
  typed = typed.substr(0, SPEED_TEXT_LENGTH);
  const char* match = nullptr;
  for (const char* speed : PORT_SPEEDS)
    if (sameFirstFour(speed, typed)) match = speed;
  return match;
}

std::string speedNotOfferedText(std::string_view typed) {
  const std::string first = typed.empty() ? "No port speed is given." : "Port speed " + std::string(typed) + " is not offered.";
  return first + "\nChoose one of " + offeredSpeeds() + " bits per second.";
}

long CommSetupDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  switch (message) {
    case platform::WM_INITDLG:
      initialiseControls(dialog);
      return 0;
    case platform::WM_COMMAND:
      if (platform::paramLowU(mp1) == IDC_COMM_DONE && !acceptControls(dialog)) return 0;
      return platform::defaultDialogProc(dialog, message, mp1, mp2);
    default:
      return platform::defaultDialogProc(dialog, message, mp1, mp2);
  }
}

void commSetupCommand(platform::WindowHandle owner) {
  if (programState().tourState != TourIdle) {
    platform::messageBox(COMM_PORT_ACTIVE_TEXT, COMM_SETUP_TITLE, MB_INFORMATION_STYLE);
    return;
  }
  if (const platform::DialogTemplate* dialog = dialogTemplate(DLG_COMM_SETUP))
    platform::runDialog(owner, *dialog, CommSetupDlgProc);
}
