#pragma once
// Media control string commands for sound playback, under aliases:
//   open <element> alias <a> [shareable] [wait] [notify]
//   set <a> time format milliseconds [wait] [notify]
//   load <a> <element>|new [wait] [notify]
//   play <a> [from <ms>] [to <ms>] [wait] [notify]
//   close <a> [wait] [notify]
// Words are separated by runs of blanks and compared without regard to case. An element that
// contains a blank is written in double quotes; a quoted word is always an element, never a
// keyword. Elements are DOS paths, resolved on the drives (platform/files.h).
//
// Sounds are decoded with libsndfile and played on the output chosen when an alias is opened:
// QUENDREL_AUDIO=null plays silently for the sound's real duration; QUENDREL_AUDIO=file:PATH does
// the same and appends what was played to the WAV file PATH; otherwise the default output device
// through Qt Multimedia, or silently where there is none (no QCoreApplication, no device).
//
// Commands may come from any thread; they are carried out one at a time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace platform {

inline constexpr unsigned long MCIERR_SUCCESS = 0;
inline constexpr unsigned long MCIERR_UNRECOGNIZED_COMMAND = 5001;
inline constexpr unsigned long MCIERR_UNRECOGNIZED_KEYWORD = 5002;
inline constexpr unsigned long MCIERR_MISSING_PARAMETER = 5003;
inline constexpr unsigned long MCIERR_OUTOFRANGE = 5004;
inline constexpr unsigned long MCIERR_FILE_NOT_FOUND = 5005;  // also: not readable as a sound
inline constexpr unsigned long MCIERR_DUPLICATE_ALIAS = 5006;
inline constexpr unsigned long MCIERR_ALIAS_NOT_OPEN = 5007;
inline constexpr unsigned long MCIERR_PARAM_OVERFLOW = 5008;   // the command does not fit its buffer
inline constexpr unsigned long MCIERR_INVALID_ELEMENT = 5009;  // a name that cannot be quoted

// The low word of the first parameter of MM_MCINOTIFY; the second parameter is 0.
inline constexpr int MCI_NOTIFY_SUCCESSFUL = 1;  // the command completed (a play: the sound ended)
inline constexpr int MCI_NOTIFY_SUPERSEDED = 2;  // a play stopped by another play, a load or a close

// Carries out one command; returns MCIERR_SUCCESS or an error code. With "wait" the call returns
// when the command has completed (a play: when the sound has ended or was superseded, or when
// the calling worker is asked to stop). With "notify" the end of the command posts MM_MCINOTIFY
// to notifyWindow; a failed command posts nothing.
unsigned long mciSendString(std::string_view command, WindowHandle notifyWindow);

// One word of a command line: runs of blanks separate words; a word in double quotes may hold
// blanks, and is never read as a keyword.
struct MciWord {
  std::string text;
  bool quoted = false;
};
// The words of a command line as mciSendString reads them; MCIERR_MISSING_PARAMETER when a
// double quote is not closed.
unsigned long mciSplitWords(std::string_view command, std::vector<MciWord>& words);

// The text of an error code.
std::string mciGetErrorString(unsigned long code);

// Why a sound file cannot be opened or loaded (the cause behind MCIERR_FILE_NOT_FOUND), for the
// user: one of these, or libsndfile's own words for a file it does not read; empty when it reads.
inline constexpr const char* SOUND_NOT_FOUND_TEXT = "No such file";
inline constexpr const char* SOUND_NOT_A_FILE_TEXT = "Not a file";
inline constexpr const char* SOUND_TOO_LONG_TEXT = "Too long a sound to be held";
std::string soundFileProblem(std::string_view element);

// Where notifications go: by default postMessage. A sink is called while commands are held
// back, so it must not send commands itself. An empty function restores the default.
using MediaNotifySink = std::function<void(WindowHandle window, unsigned message, MParam mp1, MParam mp2)>;
void setMediaNotifySink(MediaNotifySink sink);

// Called with every command as it arrives, before it is carried out; for tests and tracing.
// The same rule as for the sink applies. An empty function removes it.
using MediaCommandTrace = std::function<void(std::string_view command)>;
void setMediaCommandTrace(MediaCommandTrace trace);

// The output for aliases opened from now on, in the form of QUENDREL_AUDIO ("null",
// "file:PATH", "" for the default device); nothing goes back to reading QUENDREL_AUDIO.
void setAudioOutput(std::optional<std::string> output);

}  // namespace platform
