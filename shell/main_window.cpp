/*
 * Reads and writes the main window's and the serial port's profile settings, and handles the main
 * client window's messages. At WM_CREATE the window handles are stored, the port name, speed and
 * NMEA format are read from the profile, the view is centred on the kept fix, and the title screen
 * is shown. A profile value that Setup / Comm would not offer is replaced by its default, with a
 * warning on stderr. The window placement is parsed from and written to the profile as five
 * integers, in one shared order. mapDrawingIdle tells from the draw state and the drawing thread
 * whether a map drawing is still pending.
 */
#include "shell/main_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "platform/gps_source.h"
#include "shell/comm_setup_dialog.h"
#include "shell/commands.h"
#include "shell/display.h"
#include "shell/gps_mode.h"
#include "shell/map_view.h"
#include "shell/program_state.h"
#include "shell/title_screen.h"

namespace {

constexpr const char* DEFAULT_PORT_NAME = "COM3";
constexpr const char* DEFAULT_PORT_SPEED = "4800";

// A profile value that Setup / Comm cannot show is not guessed at: its default takes its place,
// and a line says so, rather than the port quietly running with something not written there.
void warnProfileValue(const char* key, std::string_view value, const char* used) {
  std::fprintf(stderr, "profile: [%s] %s=%.*s is not a setting Setup / Comm offers; using %s\n", COMM_PROFILE_APPLICATION,
               key, static_cast<int>(value.size()), value.data(), used);
}

// A device path and a gpsd name are used whole, as is a name the port map knows; a short name
// (COM5) is kept for the port to open as it stands. A longer name would be cut into another port.
std::string portNameFromProfile(const std::string& port) {
  // An empty name is replaced by the default, and the warning says so.
  if (port.empty()) {
    warnProfileValue(COMM_PROFILE_PORT_KEY, port, DEFAULT_PORT_NAME);
    return DEFAULT_PORT_NAME;
  }
  // A name of at most PORT_NAME_LENGTH characters is kept as it stands; a longer one is kept only
  // when serialDevicePath gives it a device path.
  if (port.size() <= PORT_NAME_LENGTH || !platform::serialDevicePath(port).empty()) return port;
  warnProfileValue(COMM_PROFILE_PORT_KEY, port, DEFAULT_PORT_NAME);
  return DEFAULT_PORT_NAME;
}

}  // namespace

std::optional<platform::WindowPlacement> parseWindowPlacement(std::string_view text) {
  std::istringstream in{std::string(text)};
  platform::WindowPlacement p;
  int maximized = 0;
  // For example, "10 20 800 600 0" gives x 10, y 20, 800 by 600, not maximized. Fewer than five
  // integers, or a width or height of 0 or less, gives nothing.
  if (!(in >> p.x >> p.y >> p.width >> p.height >> maximized) || p.width <= 0 || p.height <= 0) return std::nullopt;
  // Only whitespace may follow the five numbers, so "10 20 800 600 0 x" is rejected; the maximized
  // flag must be exactly 0 or 1.
  if (!(in >> std::ws).eof() || (maximized != 0 && maximized != 1)) return std::nullopt;
  p.maximized = maximized == 1;
  return p;
}

std::optional<platform::WindowPlacement> savedWindowPlacement() {
  const std::string text = platform::profileQueryString(COMM_PROFILE_APPLICATION, WINDOW_PLACEMENT_KEY, "");
  // No key at all gives nothing, without a warning.
  if (text.empty()) return std::nullopt;
  const std::optional<platform::WindowPlacement> p = parseWindowPlacement(text);
  if (!p) {
    std::fprintf(stderr, "profile: [%s] %s=%s is no window placement; the window opens centred\n",
                 COMM_PROFILE_APPLICATION, WINDOW_PLACEMENT_KEY, text.c_str());
  }
  return p;
}

void keepWindowPlacement() {
  const std::optional<platform::WindowPlacement> p = platform::mainWindowPlacement();
  if (!p) return;
  // The same order and spacing that parseWindowPlacement reads, so the text read back at the next
  // start gives this placement.
  const std::string text = std::to_string(p->x) + " " + std::to_string(p->y) + " " + std::to_string(p->width) + " " +
                           std::to_string(p->height) + " " + (p->maximized ? "1" : "0");
  platform::profileWriteString(COMM_PROFILE_APPLICATION, WINDOW_PLACEMENT_KEY, text);
}

void readSerialSettings() {
  ProgramState& s = programState();
  s.commPortName = portNameFromProfile(
      platform::profileQueryString(COMM_PROFILE_APPLICATION, COMM_PROFILE_PORT_KEY, DEFAULT_PORT_NAME));

  const std::string speed = platform::profileQueryString(COMM_PROFILE_APPLICATION, COMM_PROFILE_SPEED_KEY, DEFAULT_PORT_SPEED);
  // The speed is compared as text, so a value with a leading zero or a trailing space is not
  // offered.
  const bool offered = std::find(PORT_SPEEDS.begin(), PORT_SPEEDS.end(), speed) != PORT_SPEEDS.end();
  if (!offered) warnProfileValue(COMM_PROFILE_SPEED_KEY, speed, DEFAULT_PORT_SPEED);
  // The number is parsed only from a checked string, either the offered value or the default.
  s.baudRate = static_cast<unsigned>(std::strtoul(offered ? speed.c_str() : DEFAULT_PORT_SPEED, nullptr, 10));

  const std::string defaultFormat = std::to_string(DEFAULT_NMEA_FORMAT);
  const std::string format = platform::profileQueryString(COMM_PROFILE_APPLICATION, COMM_PROFILE_FORMAT_KEY, defaultFormat);
  // Only the single digits 1 to 3 are taken; "01" or "4" fall back to the default.
  if (format == "1" || format == "2" || format == "3") {
    s.nmeaVersion = format[0] - '0';
  } else {
    warnProfileValue(COMM_PROFILE_FORMAT_KEY, format, defaultFormat.c_str());
    s.nmeaVersion = DEFAULT_NMEA_FORMAT;
  }
}

bool mapDrawingIdle() {
  ProgramState& s = programState();
  const int state = s.mapDrawState;
  // A drawing under way, or one finished but not yet published, is never idle.
  if (state == MapDrawDrawing || state == MapDrawFinished) return false;
  // A request with no thread yet is still pending while the Travel collection tracks: its
  // thread is about to start. Other collections never draw maps.
  if (state == MapDrawRequested) {
    return !s.mapDrawThread.running() && (s.tourState == TourIdle || s.collection != CollectionTravel);
  }
  // Any other state is idle once the drawing thread has ended.
  return !s.mapDrawThread.running();
}

long MainWindowProc(platform::WindowHandle window, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  ProgramState& s = programState();
  switch (message) {
    case platform::WM_CREATE:
      s.mainClientWindow = window;
      s.mainFrameWindow = platform::frameOf(window);
      platform::setMenuMarks(window, [](int id) { return menuItemChecked(programState(), id); });
      // The serial settings and the kept fix are read before the title screen, so a later GPS
      // start uses them.
      readSerialSettings();
      s.speedUnit = speedUnitFromProfile();
      startAtLastFix(s);
      ShowTitleScreen(window);
      return 0;
    case platform::WM_COMMAND:
      runMenuCommand(static_cast<int>(platform::paramLowU(mp1)));
      return 0;
    case platform::WM_SIZE:
      // The new client width and height are the low and high halves of mp2; the window is then
      // invalidated so that it repaints.
      mainWindowResized(s, platform::paramLow(mp2), platform::paramHigh(mp2));
      platform::invalidateWindow(window);
      return 0;
    case platform::WM_CHAR:
      handleKey(platform::paramLowU(mp1), platform::paramHighU(mp2));
      return 0;
    case platform::WM_PAINT: {
      bool shown = false;
      {
        // Another thread may publish a map, so the surface is checked under surfaceMutex; the lock
        // is let go before DrawBitMap runs.
        std::lock_guard lock(s.surfaceMutex);
        shown = s.shownMap.surface != nullptr;
      }
      if (platform::isWindowVisible(window) && shown) DrawBitMap(window);
      return 0;
    }
    case platform::WM_ERASEBACKGROUND:
      // Returning 1 means no background is painted under the map before WM_PAINT.
      return 1;
    case platform::WM_MOUSEMOVE:
      platform::setArrowPointer(window);
      return 0;
    case platform::WM_BUTTON1DOWN:
      platform::setFocus(window);
      handleClick(platform::paramLow(mp1), platform::paramHigh(mp1));
      return 0;
    case platform::MM_MCINOTIFY:
      // The notification marks the sound as ended.
      s.soundPlaying = 0;
      return 0;
    default:
      return 0;
  }
}
