#include "shell/main_window.h"

#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "platform/serial.h"
#include "shell/comm_setup_dialog.h"
#include "shell/commands.h"
#include "shell/display.h"
#include "shell/program_state.h"
#include "shell/title_screen.h"

namespace {

constexpr const char* PROFILE_APPLICATION = "ZE_ZAV";
constexpr const char* PROFILE_COMM_PORT = "COMM_PORT";
constexpr const char* PROFILE_BAUD_RATE = "BAUD_RATE";

}  // namespace

void readSerialSettings() {
  ProgramState& s = programState();
  // The port name buffer holds four characters and the terminator; a gpsd port keeps its host
  // and port ("gpsd:HOST:PORT").
  const std::string port = platform::profileQueryString(PROFILE_APPLICATION, PROFILE_COMM_PORT, "COM3");
  s.commPortName = platform::isGpsdName(port) ? port : port.substr(0, 4);
  // Five digits and the terminator; the text is converted as a decimal number into 16 bits.
  const std::string speed = platform::profileQueryString(PROFILE_APPLICATION, PROFILE_BAUD_RATE, "4800").substr(0, 5);
  s.baudRate = static_cast<unsigned>(std::strtoul(speed.c_str(), nullptr, 10)) & 0xffffu;
  // Only a known format is taken; anything else keeps the first run's.
  const std::string format = platform::profileQueryString(PROFILE_APPLICATION, COMM_PROFILE_FORMAT_KEY, "");
  if (format == "1" || format == "2" || format == "3") {
    s.nmeaVersion = format[0] - '0';
  } else {
    s.nmeaVersion = DEFAULT_NMEA_FORMAT;
  }
}

bool mapDrawingIdle() {
  ProgramState& s = programState();
  const int state = s.mapDrawState;
  if (state == MapDrawDrawing || state == MapDrawFinished) return false;
  // A request with no thread yet is still pending while the Travel collection tracks: its
  // thread is about to start. Other collections never draw maps.
  if (state == MapDrawRequested) {
    return !s.mapDrawThread.running() && (s.tourState == TourIdle || s.collection != CollectionTravel);
  }
  return !s.mapDrawThread.running();
}

long MainWindowProc(platform::WindowHandle window, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  ProgramState& s = programState();
  switch (message) {
    case platform::WM_CREATE:
      s.mainClientWindow = window;
      s.mainFrameWindow = platform::frameOf(window);
      readSerialSettings();
      ShowTitleScreen(window);
      return 0;
    case platform::WM_COMMAND:
      runMenuCommand(static_cast<int>(platform::paramLowU(mp1)));
      return 0;
    case platform::WM_CHAR:
      handleKey(platform::paramLowU(mp1), platform::paramHighU(mp2));
      return 0;
    case platform::WM_PAINT: {
      bool shown = false;
      {
        std::lock_guard lock(s.surfaceMutex);
        shown = s.shownPs != nullptr;
      }
      if (platform::isWindowVisible(window) && shown) DrawBitMap(window);
      return 0;
    }
    case platform::WM_ERASEBACKGROUND:
      return 1;
    case platform::WM_MOUSEMOVE:
      platform::setArrowPointer(window);
      return 0;
    case platform::WM_BUTTON1DOWN:
      platform::setFocus(window);
      handleClick(platform::paramLow(mp1), platform::paramHigh(mp1));
      return 0;
    case platform::MM_MCINOTIFY:
      s.soundPlaying = 0;
      return 0;
    default:
      return 0;
  }
}
