#pragma once
// The user profile: an INI file, an application is a section and a key a key.
//   [ZE_ZAV]
//   COMM_PORT=COM3
// Section and key names match without regard to case; blanks around names and values are
// dropped; lines starting with ';' or '#' are ignored, and so are lines that are no text (a NUL
// byte) or neither a section nor an entry, which are also told; all are kept as they are when
// the file is written.
//
// What cannot be read or written is told in a message box, each fault once a run, naming the
// file (and the lines skipped, or the cause).
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* PROFILE_MESSAGE_TITLE = "Profile";
// Followed by the file and its line numbers.
inline constexpr const char* PROFILE_LINES_SKIPPED_TEXT =
    "Lines of the profile that could not be read were skipped; the settings they held take their defaults: ";
inline constexpr int PROFILE_LINES_LISTED = 10;
// Followed by the file and the cause.
inline constexpr const char* PROFILE_UNREADABLE_TEXT =
    "The profile could not be read; every setting takes its default: ";
inline constexpr const char* PROFILE_WRITE_FAILED_TEXT =
    "The profile could not be written; the settings changed in this run are not kept: ";

// $QUENDREL_PROFILE, else $XDG_CONFIG_HOME/quendrel/profile.ini (~/.config when unset).
std::filesystem::path profilePath();
// The key's value, or defaultValue for a missing key, a missing file, a file that cannot be
// read, or a key whose line cannot be read.
std::string profileQueryString(std::string_view application, std::string_view key,
                               std::string_view defaultValue);
// Writes the key, creating the file and its folder when needed. The new file is written beside
// the old, flushed to the disk and renamed over it, and the folder is flushed, so readers and a
// power cut leave the old or the new profile, never half of one. False when it could not be
// written: a name that is empty or holds "[]=" or a line break, a value with a line break or
// another control character (not told: the caller's fault), an existing file that cannot be read (it is left alone), or a
// failed write (told; the old file is as it was).
bool profileWriteString(std::string_view application, std::string_view key, std::string_view value);

}  // namespace platform
