#pragma once
// Communications Setup (dialog 4): the serial port, its speed and the NMEA format, kept in the
// user profile for the next GPS start.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/window.h"

inline constexpr const char* COMM_PROFILE_APPLICATION = "ZE_ZAV";
inline constexpr const char* COMM_PROFILE_PORT_KEY = "COMM_PORT";
inline constexpr const char* COMM_PROFILE_SPEED_KEY = "BAUD_RATE";
// The NMEA format (1, 2 or 3); without it the format is 2.
inline constexpr const char* COMM_PROFILE_FORMAT_KEY = "NMEA_FORMAT";
inline constexpr int DEFAULT_NMEA_FORMAT = 2;

// The port name buffer holds four characters and the terminator; device paths and gpsd names
// are kept whole.
inline constexpr std::size_t PORT_NAME_LENGTH = 4;
// The port buttons 101 to 104 and the speed list of the spin button, in order.
inline constexpr std::array<const char*, 4> COMM_PORT_NAMES = {"COM1", "COM2", "COM3", "COM4"};
inline constexpr std::array<const char*, 5> PORT_SPEEDS = {"1200", "2400", "4800", "9600", "19200"};
// "9600", shown for a speed that is not in the list.
inline constexpr int DEFAULT_SPEED_INDEX = 3;

inline constexpr const char* COMM_SETUP_TITLE = "Communications Setup";
inline constexpr const char* COMM_PORT_ACTIVE_TEXT = "Comm Port is active. Select Mode, Reset; then restart Comm Setup";

// Only the first 4 characters of speeds and port names are compared (a zero ends a text early),
// so "19200" and "1920" are the same speed and a typed "96000" is 9600.
bool sameFirstFour(std::string_view a, std::string_view b);
// The spin index that shows baudRate: the last list entry equal in its first 4 characters, or
// DEFAULT_SPEED_INDEX.
int speedIndexOf(unsigned baudRate);
// The list entry chosen by a typed speed (its first 5 characters are read), or nullptr.
const char* speedMatching(std::string_view typed);
// What Done says of a typed speed that chooses no entry: the speeds offered. Done then takes
// nothing and the dialog stays open.
std::string speedNotOfferedText(std::string_view typed);

// Dialog procedure of dialog 4.
long CommSetupDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2);

// Setup / Comm: the dialog, owned by owner; refused with a message while the GPS mode runs,
// since an open port is never reconfigured.
void commSetupCommand(platform::WindowHandle owner);
