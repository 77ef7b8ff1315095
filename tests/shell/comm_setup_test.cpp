/*
 * Tests the communications setup dialog, the reading of serial settings from a temporary profile
 * and the opening of the port, all through the shared object returned by programState(). Dialogs
 * run without a user: an answer of control values and a button is queued first, then runDialog or
 * the Setup / Comm menu command consumes it. recordingProc wraps the real dialog procedure to
 * capture the check states and speed text the dialog shows when a button arrives. Pseudo-terminals
 * stand in for receiver ports, mapped from a port name through the QUENDREL_PORTS environment
 * variable, so the speed set on the line can be read back with termios.
 */
#include "shell/comm_setup_dialog.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "gps/comm_port.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "resources/dialogs.h"
#include "resources/menu.h"
#include "shell/commands.h"
#include "shell/gps_mode.h"
#include "shell/main_window.h"
#include "shell/program_state.h"
#include "tests/support/temp_profile.h"

namespace {

using test_support::TempProfile;

// The four port buttons and three format buttons whose check states are recorded at each press;
// the results are keyed by id, so their order here does not matter.
constexpr std::array<int, 7> CHOICE_IDS = {IDC_COM1, IDC_COM2, IDC_COM3, IDC_COM4,
                                           IDC_NMEA_1_5, IDC_NMEA_2_0, IDC_NMEA_ANY};

// What the dialog showed when a button was pressed.
struct Shown {
  // Tests read this with at(), which throws std::out_of_range for an id that was never recorded.
  std::map<int, bool> checked;
  std::string speed;
};
// Overwritten on every WM_COMMAND, so after a run it holds what the dialog showed at its last
// button press.
std::optional<Shown> shown;

long recordingProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2) {
  // The capture is taken before the dialog procedure handles the command, so it shows the dialog
  // as the button reached it, not after the press changed or closed it.
  if (message == platform::WM_COMMAND) {
    Shown s;
    for (int id : CHOICE_IDS) s.checked[id] = platform::queryCheck(dialog, id);
    s.speed = platform::queryControlText(dialog, IDC_PORT_SPEED);
    shown = s;
  }
  return CommSetupDlgProc(dialog, message, mp1, mp2);
}

// Opens dialog 4 as it starts, records what it shows and cancels it.
Shown showDialog() {
  // Cleared so that a capture left by an earlier run cannot pass for this one.
  shown.reset();
  // No control values and the cancel button: the dialog shows its opening values untouched and
  // records them as cancel is pressed.
  platform::queueDialogAnswer({{}, IDC_COMM_CANCEL});
  platform::runDialog(nullptr, *dialogTemplate(DLG_COMM_SETUP), recordingProc);
  EXPECT_TRUE(shown.has_value());
  // An empty Shown keeps the function returning after a failed capture; a caller's at() on its
  // empty map would then throw.
  return shown.value_or(Shown{});
}

// Setup / Comm answered with control values and a button.
void runCommSetup(std::vector<std::pair<int, std::string>> values, int press) {
  // Queued before the menu command so the dialog it opens consumes it; each value is a control id
  // and its text, and a button given "1" is checked.
  platform::queueDialogAnswer({std::move(values), press});
  runMenuCommand(IDM_COMM);
}

// A pseudo-terminal that stands for the receiver's port; QUENDREL_PORTS maps a port name to it.
class PortDevice {
 public:
  // openpty writes the terminal's device path into name, and the variable is set to the port name,
  // "=" and that path, with overwrite on, so only one port is mapped at a time.
  explicit PortDevice(const std::string& portName) {
    char name[128] = {};
    // A failure is reported without ending construction; both descriptors then stay -1.
    if (openpty(&master_, &terminal_, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty failed";
    setenv("QUENDREL_PORTS", (portName + "=" + name).c_str(), 1);
  }
  ~PortDevice() {
    // Removes the whole variable, not only the mapping made here.
    unsetenv("QUENDREL_PORTS");
    ::close(master_);
    ::close(terminal_);
  }
  // Reads the speed openCommPort set on the line; the result is a speed_t constant such as B19200,
  // not a number of bits per second.
  speed_t speed() const {
    termios t{};
    tcgetattr(terminal_, &t);
    return cfgetispeed(&t);
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

class CommSetup : public ::testing::Test {
 protected:
  // Idle on COM3 at 9600 with the NMEA 2.0 format, no port open.
  void SetUp() override {
    // Every test reads and writes this one shared state, so each begins from the same reset
    // values.
    resetProgramState(programState());
    // Cleared so each test's log sizes count only its own message boxes.
    platform::clearMessageLog();
  }

  // Reset again so a port left open or a mode left on cannot reach the next test.
  void TearDown() override { resetProgramState(programState()); }
};

TEST_F(CommSetup, OpensWithTheProfileSettingsAndGpsStartUsesThem) {
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM1\nBAUD_RATE=19200\n");
  readSerialSettings();
  const Shown s = showDialog();
  EXPECT_TRUE(s.checked.at(IDC_COM1));
  EXPECT_FALSE(s.checked.at(IDC_COM2));
  EXPECT_FALSE(s.checked.at(IDC_COM3));
  EXPECT_FALSE(s.checked.at(IDC_COM4));
  EXPECT_FALSE(s.checked.at(IDC_NMEA_1_5));
  // The profile has no NMEA_FORMAT key, and without one the format read is 2.
  EXPECT_TRUE(s.checked.at(IDC_NMEA_2_0));
  EXPECT_EQ(s.speed, "19200");

  // Mapped only after the dialog, so the pseudo-terminal serves just openCommPort.
  PortDevice device("COM1");
  ASSERT_TRUE(gps::openCommPort(programState()));
  ASSERT_NE(programState().commPort, nullptr);
  EXPECT_EQ(device.speed(), static_cast<speed_t>(B19200));
}

TEST_F(CommSetup, ShowsTheFormatInUse) {
  // Set on the state directly and not through a profile: the dialog shows the state.
  programState().nmeaVersion = 1;
  const Shown s = showDialog();
  EXPECT_TRUE(s.checked.at(IDC_NMEA_1_5));
  EXPECT_FALSE(s.checked.at(IDC_NMEA_2_0));
}

TEST_F(CommSetup, ShowsTheSpeedByItsFirstFourCharacters) {
  struct Case {
    unsigned baudRate;
    const char* shown;
  };
  // 48000 shows "4800" because its first four characters are those of 4800; 300 and 0 match
  // nothing and show 9600.
  const Case cases[] = {
      {1200, "1200"}, {2400, "2400"}, {4800, "4800"}, {9600, "9600"}, {19200, "19200"},
      {300, "9600"},     // not in the list
      {0, "9600"},       // an unreadable profile speed
      {48000, "4800"},   // the same first four characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baudRate);
    // Each case overwrites the speed before a fresh dialog; the state is not reset between cases.
    programState().baudRate = c.baudRate;
    EXPECT_EQ(showDialog().speed, c.shown);
  }
}

TEST_F(CommSetup, APortOutsideTheListIsKeptAndOpenedAsItIs) {
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM5\nBAUD_RATE=4800\n");
  readSerialSettings();
  const Shown s = showDialog();
  // COM5 has no button, so none is checked.
  for (int id : {IDC_COM1, IDC_COM2, IDC_COM3, IDC_COM4}) EXPECT_FALSE(s.checked.at(id)) << id;

  // Done with nothing changed: the port without a button is kept, not replaced by a button's port.
  runCommSetup({}, IDC_COMM_DONE);
  EXPECT_EQ(programState().commPortName, "COM5");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "COM5");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "BAUD_RATE", ""), "4800");

  // A name without a button still opens through the QUENDREL_PORTS mapping.
  PortDevice device("COM5");
  EXPECT_TRUE(gps::openCommPort(programState()));
  EXPECT_EQ(device.speed(), static_cast<speed_t>(B4800));
}

TEST_F(CommSetup, AProfilePortIsKeptWholeOrFallsBackToTheDefault) {
  const std::string longName(300, 'X');
  // Both long values have 300 characters (18 of prefix plus 282); the path is kept whole while the
  // name falls back to COM3.
  const std::string longPath = "/dev/serial/by-id/" + std::string(282, 'u');
  struct Case {
    std::string profile;
    std::string portName;
    bool warned;  // a line on standard error names the value
  };
  const Case cases[] = {
      {"gpsd:127.0.0.1:2948", "gpsd:127.0.0.1:2948", false},
      {"GPSD", "GPSD", false},
      {"gpsd:[::1]:2947", "gpsd:[::1]:2947", false},
      {"/dev/pts/1", "/dev/pts/1", false},
      {"/dev/serial/by-id/usb-u-blox_AG_GNSS_receiver-if00", "/dev/serial/by-id/usb-u-blox_AG_GNSS_receiver-if00",
       false},
      {longPath, longPath, false},
      {"COM2", "COM2", false},
      {"COM5", "COM5", false},
      {"COM12", "COM3", true},         // cut to four it would be another port
      {"gpsdx:host:1", "COM3", true},  // not a gpsd name
      {longName, "COM3", true},
      {"", "COM3", true},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters so the 300-character values keep the trace readable.
    SCOPED_TRACE(c.profile.substr(0, 40));
    TempProfile profile("[ZE_ZAV]\nCOMM_PORT=" + c.profile + "\nBAUD_RATE=4800\n");
    ::testing::internal::CaptureStderr();
    readSerialSettings();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(programState().commPortName, c.portName);
    if (c.warned) {
      // The warning must quote the key with the value read and name COM3 as what is used.
      EXPECT_NE(errors.find("COMM_PORT=" + c.profile), std::string::npos) << errors;
      EXPECT_NE(errors.find("using COM3"), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

TEST_F(CommSetup, APortGivenByItsDevicePathOpensThatDevice) {
  int master = -1;
  int terminal = -1;
  char name[128] = {};
  // Opened here and named by its device path in the profile, with no QUENDREL_PORTS mapping at
  // all.
  ASSERT_EQ(openpty(&master, &terminal, name, nullptr, nullptr), 0);
  TempProfile profile(std::string("[ZE_ZAV]\nCOMM_PORT=") + name + "\nBAUD_RATE=2400\n");
  readSerialSettings();
  EXPECT_TRUE(gps::openCommPort(programState()));
  termios t{};
  tcgetattr(terminal, &t);
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B2400));
  // The port is dropped while the pseudo-terminal still exists; its descriptors are closed after.
  programState().commPort.reset();
  ::close(master);
  ::close(terminal);
}

TEST_F(CommSetup, AProfileSpeedOutsideTheListFallsBackTo4800) {
  struct Case {
    const char* profile;  // nullptr: no BAUD_RATE key
    unsigned baudRate;
    bool warned;
  };
  const Case cases[] = {
      {"19200", 19200, false}, {"1200", 1200, false}, {nullptr, 4800, false},
      {"abc", 4800, true},     {"300", 4800, true},   {"38400", 4800, true},
      {"96000", 4800, true},   {"", 4800, true},      {"9600x", 4800, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile ? c.profile : "(none)");
    TempProfile profile(std::string("[ZE_ZAV]\nCOMM_PORT=COM1\n") +
                        (c.profile ? std::string("BAUD_RATE=") + c.profile + "\n" : ""));
    // Set to 2400 first, so a result of 4800 for the case without the key shows a fallback and not
    // a value left standing.
    programState().baudRate = 2400;
    ::testing::internal::CaptureStderr();
    readSerialSettings();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(programState().baudRate, c.baudRate);
    // Only cases with a value are warned, so c.profile is never null where it is appended.
    if (c.warned) {
      EXPECT_NE(errors.find(std::string("BAUD_RATE=") + c.profile), std::string::npos) << errors;
      EXPECT_NE(errors.find("using 4800"), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

TEST_F(CommSetup, DoneWritesOnlyWhatTheDialogShows) {
  // A device path shows no port button and a nonsense speed shows the default: Done keeps the
  // path and writes the speed that was shown.
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=/dev/ttyACM0\nBAUD_RATE=abc\n");
  ::testing::internal::CaptureStderr();
  // The warning about "abc" is expected here, so it is captured and thrown away.
  readSerialSettings();
  ::testing::internal::GetCapturedStderr();
  const Shown s = showDialog();
  for (int id : {IDC_COM1, IDC_COM2, IDC_COM3, IDC_COM4}) EXPECT_FALSE(s.checked.at(id)) << id;
  // The fallback speed is shown, and Done then writes it over "abc".
  EXPECT_EQ(s.speed, "4800");

  runCommSetup({}, IDC_COMM_DONE);
  EXPECT_EQ(programState().commPortName, "/dev/ttyACM0");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "/dev/ttyACM0");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "BAUD_RATE", ""), "4800");
}

// A port that cannot be opened leaves no port, and its message names the port, the device tried
// and what was wrong with it, after the first line that has always been there.
TEST_F(CommSetup, APortThatCannotBeOpenedIsToldWithTheDeviceTried) {
  int master = -1;
  int terminal = -1;
  char name[128] = {};
  ASSERT_EQ(openpty(&master, &terminal, name, nullptr, nullptr), 0);
  // Entries are separated by ";": COM3 goes to a path that does not exist, COM2 to /dev/null, and
  // COM5 is left unmapped.
  setenv("QUENDREL_PORTS", "COM3=/nonexistent/gps;COM2=/dev/null", 1);
  struct Case {
    std::string port;
    unsigned baudRate;
    gps::PortFailure failure;
    std::string device;
    std::string said;  // the second line
  };
  const Case cases[] = {
      {"COM3", 4800, gps::PortFailure::NotOpened, "/nonexistent/gps",
       "Port COM3 (the device /nonexistent/gps) cannot be opened: is it there, and may you read it?"},
      {"/nonexistent/ttyUSB0", 4800, gps::PortFailure::NotOpened, "/nonexistent/ttyUSB0",
       "The device /nonexistent/ttyUSB0 cannot be opened: is it there, and may you read it?"},
      {"COM5", 4800, gps::PortFailure::NoDevice, "", "Port COM5 is mapped to no device."},
      // Opens, but is no serial line.
      {"COM2", 4800, gps::PortFailure::SettingsRefused, "/dev/null",
       "Port COM2 (the device /dev/null) refused 4800 bit/s with 8 data bits, no parity and 1 stop bit: is it a "
       "serial line?"},
      // A speed the line is never set to.
      {name, 300, gps::PortFailure::SettingsRefused, name,
       std::string("The device ") + name +
           " refused 300 bit/s with 8 data bits, no parity and 1 stop bit: is it a serial line?"},
      {"file:/nonexistent/log.nmea", 4800, gps::PortFailure::NotOpened, "file:/nonexistent/log.nmea",
       "The port file:/nonexistent/log.nmea cannot be opened: is it there, and may you read it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    programState().commPortName = c.port;
    programState().baudRate = c.baudRate;
    const gps::PortOpening opening = gps::openCommPort(programState());
    // The opening is false on failure; failure, portName and device say why, and device is empty
    // when the name maps to nothing.
    EXPECT_FALSE(opening);
    EXPECT_EQ(programState().commPort, nullptr);
    EXPECT_EQ(opening.failure, c.failure);
    EXPECT_EQ(opening.portName, c.port);
    EXPECT_EQ(opening.device, c.device);
    // Each text is the fixed first line, the case's own line and a fixed closing line that points
    // to where the port is chosen and mapped.
    EXPECT_EQ(gps::portOpenFailedText(opening, c.baudRate),
              "Can't open communications port.\n" + c.said +
                  "\nThe port is chosen in Setup / Comm (the profile's COMM_PORT). A port name is mapped to its "
                  "device by QUENDREL_PORTS or the profile's [Ports] section (README, \"Ports\").");
  }
  // Removed so the mapping cannot reach later tests.
  unsetenv("QUENDREL_PORTS");
  ::close(master);
  ::close(terminal);
}

// GPS start shows that message, and the mode stays on until Reset.
TEST_F(CommSetup, GpsStartTellsThePortThatCannotBeOpened) {
  // The mapping exists only while gpsStart runs.
  setenv("QUENDREL_PORTS", "COM3=/nonexistent/gps", 1);
  gpsStart(programState());
  unsetenv("QUENDREL_PORTS");
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].title, "DosOpen");
  EXPECT_EQ(log[0].style, 0x4040u);
  // Only the text up to the first newline is compared exactly; the device line is searched for
  // anywhere after it.
  EXPECT_EQ(log[0].text.substr(0, log[0].text.find('\n')), "Can't open communications port.");
  EXPECT_NE(log[0].text.find("Port COM3 (the device /nonexistent/gps) cannot be opened"), std::string::npos) << log[0].text;
  // The mode stays on though no port was opened.
  EXPECT_EQ(programState().tourState, TourTracking);
  EXPECT_EQ(programState().commPort, nullptr);
}

TEST_F(CommSetup, DoneKeepsAGpsdPortWhole) {
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=gpsd:localhost:2948\nBAUD_RATE=4800\n");
  readSerialSettings();
  const Shown s = showDialog();
  for (int id : {IDC_COM1, IDC_COM2, IDC_COM3, IDC_COM4}) EXPECT_FALSE(s.checked.at(id)) << id;
  // The format button is changed on the same press, and the gpsd name is still written back whole.
  runCommSetup({{IDC_NMEA_ANY, "1"}}, IDC_COMM_DONE);
  EXPECT_EQ(programState().commPortName, "gpsd:localhost:2948");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "gpsd:localhost:2948");
}

TEST_F(CommSetup, DoneTakesTheTypedSpeedByItsFirstFourCharacters) {
  struct Case {
    const char* typed;
    unsigned baudRate;  // afterwards; 2400 is the speed before
    const char* profile;
  };
  // "1920" is taken as 19200 because its four characters begin 19200, and the full speed is what
  // the profile gets.
  const Case cases[] = {
      {"96000", 9600, "9600"},
      {"1920", 19200, "19200"},
      {"1200", 1200, "1200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempProfile profile;
    programState().baudRate = 2400;
    runCommSetup({{IDC_PORT_SPEED, c.typed}}, IDC_COMM_DONE);
    EXPECT_EQ(programState().baudRate, c.baudRate);
    EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "BAUD_RATE", ""), c.profile);
    // The fresh profile names no port, so COM3 comes from the reset state.
    EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "COM3");
    EXPECT_TRUE(platform::messageLog().empty());
  }
}

// A speed that is not offered is not dropped in silence: Done names the speeds offered, takes
// nothing (neither the speed nor the port and format chosen with it) and leaves the dialog open.
TEST_F(CommSetup, DoneWithASpeedNotOfferedNamesTheSpeedsOfferedAndTakesNothing) {
  struct Case {
    const char* typed;
    const char* firstLine;
  };
  // "960" is refused though 9600 begins with it, unlike "1920" above: a typed speed shorter than
  // four characters matches nothing.
  const Case cases[] = {
      {"5000", "Port speed 5000 is not offered."},
      {"300", "Port speed 300 is not offered."},
      {"960", "Port speed 960 is not offered."},
      {"38400", "Port speed 38400 is not offered."},
      {"", "No port speed is given."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string before = "[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=2400\n";
    TempProfile profile(before);
    readSerialSettings();
    // Cleared after the settings are read so only the dialog's message is counted.
    platform::clearMessageLog();
    // The port and format are changed too, to show that neither is taken with a refused speed.
    platform::queueDialogAnswer({{{IDC_PORT_SPEED, c.typed}, {IDC_COM1, "1"}, {IDC_NMEA_1_5, "1"}}, IDC_COMM_DONE});
    // The press did not end the dialog: the runner of the answer cancelled it.
    EXPECT_EQ(platform::runDialog(nullptr, *dialogTemplate(DLG_COMM_SETUP), CommSetupDlgProc), platform::DID_CANCEL);
    const auto log = platform::messageLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, std::string(c.firstLine) + "\nChoose one of 1200, 2400, 4800, 9600 or 19200 bits per second.");
    EXPECT_EQ(log[0].title, "Communications Setup");
    EXPECT_EQ(log[0].style, 0x4030u);
    EXPECT_EQ(programState().baudRate, 2400u);
    EXPECT_EQ(programState().commPortName, "COM3");
    EXPECT_EQ(programState().nmeaVersion, 2);
    // The file is compared whole, so not even a rewrite of the same values passes.
    EXPECT_EQ(profile.content(), before);
  }
}

// The user puts the speed right after the message and presses Done again: now it is taken.
TEST_F(CommSetup, AfterTheSpeedIsPutRightDoneTakesEverything) {
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=2400\n");
  readSerialSettings();
  // Static so the lambda can count without captures; reset here because it keeps its value between
  // runs of the test.
  static int presses = 0;
  presses = 0;
  const platform::WindowProc correcting = [](platform::WindowHandle dialog, unsigned message, platform::MParam mp1,
                                             platform::MParam mp2) -> long {
    const long result = CommSetupDlgProc(dialog, message, mp1, mp2);
    // Only the first Done is corrected: the real procedure has already refused it, then the speed
    // is put right and the same command is sent again, which ends the dialog.
    if (message == platform::WM_COMMAND && platform::paramLowU(mp1) == IDC_COMM_DONE && ++presses == 1) {
      platform::setControlText(dialog, IDC_PORT_SPEED, "19200");
      return CommSetupDlgProc(dialog, message, mp1, mp2);
    }
    return result;
  };
  platform::queueDialogAnswer({{{IDC_PORT_SPEED, "5000"}, {IDC_COM1, "1"}}, IDC_COMM_DONE});
  EXPECT_EQ(platform::runDialog(nullptr, *dialogTemplate(DLG_COMM_SETUP), correcting), IDC_COMM_DONE);
  // The one message is the refusal of the first press.
  EXPECT_EQ(platform::messageLog().size(), 1u);
  EXPECT_EQ(programState().baudRate, 19200u);
  EXPECT_EQ(programState().commPortName, "COM1");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "BAUD_RATE", ""), "19200");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "COM1");
}

TEST_F(CommSetup, DoneTakesThePortAndTheFormat) {
  TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=9600\n");
  // readSerialSettings is not called, so the dialog starts from the reset state and writes back
  // the 9600 it shows.
  runCommSetup({{IDC_COM2, "1"}, {IDC_NMEA_1_5, "1"}}, IDC_COMM_DONE);
  EXPECT_EQ(programState().commPortName, "COM2");
  EXPECT_EQ(programState().nmeaVersion, 1);
  EXPECT_EQ(programState().baudRate, 9600u);
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "COMM_PORT", ""), "COM2");
  EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "BAUD_RATE", ""), "9600");
}

TEST_F(CommSetup, TheFormatIsKeptInTheProfileForTheNextRun) {
  struct Case {
    int button;
    int version;
  };
  for (const Case& c : {Case{IDC_NMEA_ANY, 3}, Case{IDC_NMEA_1_5, 1}, Case{IDC_NMEA_2_0, 2}}) {
    SCOPED_TRACE(c.version);
    TempProfile profile("[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=9600\n");
    runCommSetup({{c.button, "1"}}, IDC_COMM_DONE);
    EXPECT_EQ(programState().nmeaVersion, c.version);
    // The NMEA 2.0 button is written as 1, the NMEA 1.5 button as 1 and the any-format button as
    // 3.
    EXPECT_EQ(platform::profileQueryString("ZE_ZAV", "NMEA_FORMAT", ""), std::to_string(c.version));
    // The next start reads it back and the dialog shows it.
    programState().nmeaVersion = 0;
    readSerialSettings();
    EXPECT_EQ(programState().nmeaVersion, c.version);
    const Shown s = showDialog();
    EXPECT_EQ(s.checked.at(IDC_NMEA_1_5), c.version == 1);
    EXPECT_EQ(s.checked.at(IDC_NMEA_2_0), c.version == 2);
    EXPECT_EQ(s.checked.at(IDC_NMEA_ANY), c.version == 3);
  }
}

TEST_F(CommSetup, WithoutAKnownFormatInTheProfileTheFormatIs2) {
  struct Case {
    const char* text;
    bool warned;  // a line on standard error names the value
  };
  const Case cases[] = {
      {"[ZE_ZAV]\nCOMM_PORT=COM3\n", false},
      {"[ZE_ZAV]\nNMEA_FORMAT=7\n", true},
      {"[ZE_ZAV]\nNMEA_FORMAT=\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempProfile profile(c.text);
    // Set to 1 first so the 2 afterwards comes from the reading, not from the reset state.
    programState().nmeaVersion = 1;
    ::testing::internal::CaptureStderr();
    readSerialSettings();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(programState().nmeaVersion, 2);
    // A missing key is silent; a key with an unknown or empty value is warned about.
    EXPECT_EQ(errors.find("NMEA_FORMAT=") != std::string::npos, c.warned) << errors;
  }
}

TEST_F(CommSetup, TheFormatGroupHoldsItsThreeButtons) {
  const platform::DialogTemplate& dialog = *dialogTemplate(DLG_COMM_SETUP);
  const platform::ControlDef* group = nullptr;
  for (const platform::ControlDef& control : dialog.controls)
    if (control.id == IDC_COMM_FORMAT_GROUP) group = &control;
  ASSERT_NE(group, nullptr);
  int buttons = 0;
  // Each format button must lie wholly inside the group box, and the count below makes sure all
  // three exist.
  for (const platform::ControlDef& control : dialog.controls) {
    if (control.id != IDC_NMEA_1_5 && control.id != IDC_NMEA_2_0 && control.id != IDC_NMEA_ANY) continue;
    ++buttons;
    SCOPED_TRACE(control.id);
    EXPECT_GE(control.x, group->x);
    EXPECT_GE(control.y, group->y);
    EXPECT_LE(control.x + control.cx, group->x + group->cx);
    EXPECT_LE(control.y + control.cy, group->y + group->cy);
  }
  EXPECT_EQ(buttons, 3);
  EXPECT_LE(group->x + group->cx, dialog.cx);
}

TEST_F(CommSetup, CancelChangesNothing) {
  // Cast so both elements are int and the initializer list has one type.
  for (int button : {static_cast<int>(IDC_COMM_CANCEL), platform::DID_CANCEL}) {
    SCOPED_TRACE(button);
    const std::string before = "[ZE_ZAV]\nCOMM_PORT=COM3\nBAUD_RATE=4800\n";
    TempProfile profile(before);
    readSerialSettings();
    // Port, format and speed are all changed before the cancel, and none of them may be taken.
    runCommSetup({{IDC_COM1, "1"}, {IDC_NMEA_1_5, "1"}, {IDC_PORT_SPEED, "19200"}}, button);
    EXPECT_EQ(programState().commPortName, "COM3");
    EXPECT_EQ(programState().baudRate, 4800u);
    EXPECT_EQ(programState().nmeaVersion, 2);
    EXPECT_EQ(profile.content(), before);
  }
}

TEST_F(CommSetup, RefusedWhileTheGpsModeRuns) {
  TempProfile profile;
  programState().tourState = TourTracking;
  // An answer for the dialog: it must still be waiting after the refusal.
  runCommSetup({{IDC_COM4, "1"}}, IDC_COMM_DONE);
  const auto log = platform::messageLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Comm Port is active. Select Mode, Reset; then restart Comm Setup");
  EXPECT_EQ(log[0].title, "Communications Setup");
  EXPECT_EQ(log[0].style, 0x4030u);
  EXPECT_EQ(programState().commPortName, "COM3");

  programState().tourState = TourIdle;
  // No new answer is queued: the dialog now consumes the one left from the refusal and takes COM4.
  runMenuCommand(IDM_COMM);
  EXPECT_EQ(programState().commPortName, "COM4");
}

}  // namespace
