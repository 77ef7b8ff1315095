#include "shell/title_screen.h"

#include <string>

#include "media/image_loader.h"
#include "media/mci.h"
#include "platform/files.h"
#include "platform/media.h"
#include "shell/program_state.h"

namespace {

constexpr const char* SHAREABLE = "shareable";

// The template with its drive letter replaced by the drive's.
std::string onDrive(const char* pathTemplate, int drive) {
  std::string path = pathTemplate;
  path[0] = platform::driveLetter(drive);
  return path;
}

}  // namespace

void ShowTitleScreen(platform::WindowHandle window) {
  ProgramState& s = programState();
  const int pictureDrive = platform::FindFileOnDrives(TITLE_PICTURE_SEARCH);
  if (pictureDrive == 0) return;
  s.mainViewMode = MainViewWholePicture;
  GetBitMap(s, window, onDrive(TITLE_PICTURE_TEMPLATE, pictureDrive));
  s.soundEnabled = 1;

  const int soundDrive = platform::FindFileOnDrives(TITLE_SOUND_SEARCH);
  if (soundDrive == 0) return;
  MciOpen(onDrive(TITLE_SOUND_TEMPLATE, soundDrive), SOUND_ALIAS, SHAREABLE, nullptr);
  const unsigned long rc = MciPlay(SOUND_ALIAS, "", "", window);
  if (rc != 0) {
    // The reason is fetched but not shown: a title without its sound is no error to the user.
    (void)platform::mciGetErrorString(rc);
    return;
  }
  s.soundPlaying = 1;
}
