#pragma once
// Message boxes from any thread. With a display the window layer shows a real modal box;
// without one (automation, tests) every box goes to the message log and is dismissed at once.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr unsigned MB_INFORMATION = 0x0030;
inline constexpr unsigned MB_ERROR = 0x0040;
inline constexpr unsigned MB_MOVEABLE = 0x4000;
inline constexpr unsigned MB_ERROR_STYLE = MB_OK | MB_ERROR | MB_MOVEABLE;  // 0x4040
inline constexpr unsigned MB_INFORMATION_STYLE = MB_OK | MB_INFORMATION | MB_MOVEABLE;  // 0x4030
inline constexpr unsigned MB_BUTTONS_MASK = 0x000F;  // the part of the style that picks the buttons
inline constexpr int MBID_OK = 1;
inline constexpr int MBID_CANCEL = 2;
inline constexpr int MBID_YES = 6;
inline constexpr int MBID_NO = 7;

struct LoggedMessage {
  std::string text;
  std::string title;
  unsigned style = 0;
};

// Shows the box and blocks the caller until it is dismissed; returns the button pressed.
// Without a shower the box is logged and dismissed at once with its first button (MBID_OK,
// MBID_YES for MB_YESNO). A Worker that is asked to stop while its box is shown stops waiting
// within 100 ms and gets MBID_CANCEL; the box stays until the user dismisses it. A Worker that
// has already been asked to stop gets MBID_CANCEL and no box is shown.
int messageBox(std::string_view text, std::string_view title, unsigned style);

// Called by the window layer, once, with the button that dismissed a box. It may be called from
// any thread, and after messageBox has stopped waiting (a stopped worker): then it does nothing.
using MessageBoxDone = std::function<void(int button)>;

// The window layer's way to show real boxes, installed when a display exists. messageBox calls
// it on the caller's thread, and then waits for done (or for the calling worker's stop).
// - Called on the window thread, it may show the box modally (a nested event loop) and call
//   done before it returns; it must, since that thread then waits for done.
// - Called on any other thread, it must not block: it queues the box to the window thread
//   (for example with a queued invocation) and returns; the window thread shows the box and
//   calls done when the user dismisses it.
// - done is called exactly once per box. When the window layer goes away with boxes still
//   open, it calls their done (MBID_CANCEL) so that no caller waits for ever.
// With no shower installed (the default, or an empty function), boxes are logged.
using MessageBoxShower = std::function<void(const std::string& text, const std::string& title, unsigned style,
                                            MessageBoxDone done)>;
void setMessageBoxShower(MessageBoxShower shower);

// The boxes shown without a shower, oldest first; the last MESSAGE_LOG_LIMIT are kept, so a
// caller that repeats a box for ever cannot exhaust memory.
inline constexpr std::size_t MESSAGE_LOG_LIMIT = 10000;
std::vector<LoggedMessage> messageLog();
void clearMessageLog();
// Print every box (shown or logged) to standard error as "message: TITLE: TEXT" (--messages).
void setPrintMessages(bool on);

}  // namespace platform
