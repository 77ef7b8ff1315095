#pragma once
// Windows, menus, the message loop, dialogs and painting on Qt Widgets. The program's window and
// dialog procedures keep their message-procedure shape; only the window thread runs them.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace platform {

class Surface;
struct Window;  // a frame, a client or a dialog; owned by the window layer
using WindowHandle = Window*;
using MParam = std::intptr_t;
using WindowProc = long (*)(WindowHandle window, unsigned message, MParam mp1, MParam mp2);

inline constexpr unsigned WM_CREATE = 0x0001;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_SIZE = 0x0007;
inline constexpr unsigned WM_COMMAND = 0x0020;
inline constexpr unsigned WM_PAINT = 0x0023;
inline constexpr unsigned WM_INITDLG = 0x003b;
inline constexpr unsigned WM_ERASEBACKGROUND = 0x004f;
inline constexpr unsigned WM_MOUSEMOVE = 0x0070;
inline constexpr unsigned WM_BUTTON1DOWN = 0x0071;
inline constexpr unsigned WM_CHAR = 0x007a;
inline constexpr unsigned WM_CLOSE = 0x0029;
inline constexpr unsigned MM_MCINOTIFY = 0x0500;

inline constexpr unsigned KC_VIRTUALKEY = 0x0002;
inline constexpr unsigned KC_KEYUP = 0x0040;
inline constexpr unsigned VK_LEFT = 0x14;
inline constexpr unsigned VK_UP = 0x16;
inline constexpr unsigned VK_RIGHT = 0x17;
inline constexpr unsigned VK_DOWN = 0x18;

inline constexpr int DID_OK = 1;
inline constexpr int DID_CANCEL = 2;

constexpr MParam makeParam(int low, int high) {
  return static_cast<MParam>((static_cast<std::uint32_t>(high & 0xffff) << 16) | static_cast<std::uint32_t>(low & 0xffff));
}
constexpr int paramLow(MParam p) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(p) & 0xffff); }
constexpr int paramHigh(MParam p) { return static_cast<std::int16_t>((static_cast<std::uint32_t>(p) >> 16) & 0xffff); }
constexpr unsigned paramLowU(MParam p) { return static_cast<std::uint32_t>(p) & 0xffff; }
constexpr unsigned paramHighU(MParam p) { return (static_cast<std::uint32_t>(p) >> 16) & 0xffff; }

// A menu row: depth 0 is a top-level submenu; a row with id 0 opens a submenu whose items follow
// at depth + 1; "~" marks the mnemonic letter. Items of one submenu with the same group (not 0)
// are one choice: each shows a radio mark, set from setMenuMarks as the menu opens. shortcut is a
// key sequence in Qt's portable form ("Ctrl+Q", "F1"), or none.
struct MenuRow {
  int depth;
  const char* text;
  int id;
  int group = 0;
  const char* shortcut = nullptr;
};

struct Rect {
  int left = 0, bottom = 0, right = 0, top = 0;
};

// Creates the application (Qt) from the command line; Qt's own options such as
// "-platform offscreen" are taken out of argc/argv. With a display, message boxes become real
// modal boxes on the window thread.
void initWindowSystem(int& argc, char** argv);
// False under the offscreen platform (automation, tests).
bool hasDisplay();
// The device scale of the main screen: its device pixel ratio rounded to a whole number, at least
// 1; 1 without a GUI application. Maps drawn at this scale are painted one device pel to one.
int displayScale();

// Where the main window stands: its frame's top-left corner on the screen (y down, as the
// desktop counts), its client's size, and whether it is maximised.
struct WindowPlacement {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool maximized = false;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
// The placement a window is opened with: the saved one moved and shrunk until the frame lies
// wholly in the available area of the screen (x, y, width, height); without one (or one that is
// no size), a client of the preferred size (as much of it as fits) centred. frameExtra is what
// the frame adds around the client: left + right, and title bar and menu + bottom.
WindowPlacement placementOnScreen(const std::optional<WindowPlacement>& saved, const WindowPlacement& available,
                                  int preferredWidth, int preferredHeight, int frameExtraWidth, int frameExtraHeight);

// The main window: a frame with the menu and a client whose procedure gets WM_CREATE (inside
// this call), WM_PAINT, WM_COMMAND, WM_CHAR, WM_BUTTON1DOWN, WM_MOUSEMOVE, WM_SIZE (mp2 the new
// client width and height, once a resize has settled) and posted messages. The frame opens wholly
// on the screen, at the saved placement or, without one, with a client of the preferred size
// centred. Returns the client; frameOf() gives the frame.
WindowHandle createMainWindow(std::string_view title, std::span<const MenuRow> menu, WindowProc proc,
                              const std::optional<WindowPlacement>& saved, int preferredWidth, int preferredHeight);
// The main window's placement now (to keep it for the next start); nothing without a main window.
std::optional<WindowPlacement> mainWindowPlacement();
// The main window, no longer maximised, resized so that its client is width by height, as a drag
// of the frame's edge does (the script's resize, tests).
void setMainClientSize(int width, int height);
// The marks of the menu's grouped items: just before a menu is shown, each of its marked items
// asks isChecked(id), so that a mark says what the program's state is, whatever changed it.
void setMenuMarks(WindowHandle client, std::function<bool(int id)> isChecked);
// The marked items of the client's menu, in menu order, with their marks as opening their menus
// shows them now (tests, the script's marks).
std::vector<std::pair<int, bool>> menuMarks(WindowHandle client);
// A bordered child window of parent's client at (x, y) pels from its lower-left, width by height.
WindowHandle createChildWindow(WindowHandle parent, int x, int y, int width, int height, WindowProc proc);
WindowHandle frameOf(WindowHandle client);
void destroyWindow(WindowHandle window);
// The window still exists (handles of destroyed windows may be held by the callers).
bool windowExists(WindowHandle window);
bool isWindowVisible(WindowHandle window);
void setFocus(WindowHandle window);
void setArrowPointer(WindowHandle window);

// On the window thread: runs the window's procedure with the message now.
long sendMessage(WindowHandle window, unsigned message, MParam mp1, MParam mp2);

// From any thread: queued to the window thread. A handle that is gone by then is ignored.
void invalidateWindow(WindowHandle window);
void setWindowTitle(WindowHandle window, std::string title);
void postMessage(WindowHandle window, unsigned message, MParam mp1, MParam mp2);
// From any thread: fn runs on the window thread, after what is already queued there. Workers use it
// for work that must look at windows (their positions) before it changes them.
void postCall(std::function<void()> fn);
// On the window thread: runs the calls queued from other threads now, and nothing else (tests).
void runPostedCalls();

// A child window stays where it was put from its parent's lower-left corner when the parent is
// resized. The client rectangle (0, 0, width, height).
Rect windowRect(WindowHandle window);
// The frame's rectangle in its parent's client, lower-left origin.
Rect windowFrameRect(WindowHandle window);
void setWindowPos(WindowHandle window, int x, int y);

// During WM_PAINT: the window's client as a surface (erased to the system window colour before
// the procedure runs) at the widget's device scale, so that a map surface of that scale is copied
// to it one device pel to one; nullptr outside painting.
Surface* paintSurface(WindowHandle window);

// Runs the message loop until the application quits; returns its exit code.
int runMessageLoop();
// Ends the process at once with the code, without destroying windows.
[[noreturn]] void exitProcess(int code);
// Ends the program with the code (File / Exit, a script's end). A plain build leaves at once
// through exitProcess. A sanitizer build ends the message loop with the code and returns, so that
// main can join the workers, close the window system and leave through an ordinary exit.
void endProgram(int code);
// Destroys every window and the application; after the message loop has ended.
void closeWindowSystem();

// Dialogs, built from a template table.
enum class ControlClass { GroupBox, RadioButton, CheckBox, PushButton, SpinButton, EntryField, MultiLineEdit, Text };
struct ControlDef {
  int id;
  ControlClass kind;
  const char* text;
  int x, y, cx, cy;  // dialog units, lower-left origin
  int maxLength = 0;  // entry fields and multi-line edits: most characters the user may type (0: no limit)
  bool isDefault = false;  // push buttons: the one Enter presses
  // Entry fields and multi-line edits whose text goes into the program's 8-bit files: the text is
  // Latin-1 both ways (setControlText, queryControlText), and a character Latin-1 cannot hold is
  // refused as it is typed. Other controls speak UTF-8.
  bool latin1 = false;
};
struct DialogTemplate {
  int id;
  const char* title;
  int x, y, cx, cy;  // dialog units
  std::span<const ControlDef> controls;
};
// Runs the dialog modally: the procedure gets WM_INITDLG, then WM_COMMAND with the id of a pushed
// button (and DID_CANCEL when the dialog is closed otherwise). The procedure calls
// dismissDialog; returns the code given there. Controls are at least as tall as their font
// needs; the focus starts in the first entry field (or spin button), else on the default button.
// A group box's caption is kept clear of the controls inside it: the box grows upward.
int runDialog(WindowHandle owner, const DialogTemplate& dialogTemplate, WindowProc proc);
void dismissDialog(WindowHandle dialog, int result);
// Controls of a running dialog.
void setCheck(WindowHandle dialog, int id, bool checked);
bool queryCheck(WindowHandle dialog, int id);
void setControlText(WindowHandle dialog, int id, std::string_view text);
std::string queryControlText(WindowHandle dialog, int id);
void setTextLimit(WindowHandle dialog, int id, int maxLength);
// Spin button with a value array (texts); the current value is an index into it.
void setSpinArray(WindowHandle dialog, int id, std::span<const char* const> values);
void setSpinIndex(WindowHandle dialog, int id, int index);
// Default dialog handling: a pushed button dismisses the dialog with its id.
long defaultDialogProc(WindowHandle dialog, unsigned message, MParam mp1, MParam mp2);

// Automation (--script): answers for the next modal dialogs, in order: control values by id
// ("0"/"1" for check states, else a text, UTF-8, entered as if typed, so that a field's limits
// and refusals apply) and the id of the button to press. A dialog that stays open after the
// press (a note that could not be written) takes the next answer, if one is queued; else it is
// cancelled.
struct DialogAnswer {
  std::vector<std::pair<int, std::string>> values;
  int press = DID_CANCEL;
};
void queueDialogAnswer(DialogAnswer answer);
// The widget of a control of a running dialog, for tests that look at what the user would see.
QWidget* dialogControlWidget(WindowHandle dialog, int id);

// Runs the script file's commands on the window thread once the loop runs. drawingIdle tells
// whether no map drawing is requested, running or waiting to be published (wait-drawn);
// publications counts the maps published so far, from any thread (wait-published).
void startScript(const std::string& path, WindowHandle client, std::function<bool()> drawingIdle,
                 std::function<unsigned()> publications);

}  // namespace platform
