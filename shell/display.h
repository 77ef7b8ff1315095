#pragma once
// The main window's painting of the shown surface, the small map window, and the read-out panel
// of latitude, longitude, speed and the fix's quality.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/surface.h"
#include "platform/window.h"
#include "shell/program_state.h"

inline constexpr const char* INVALID_PS_TEXT = "Invalid Memory Presentation Space.";
inline constexpr const char* INVALID_PS_TITLE = "DrawBitMap 2";

inline constexpr int DATA_PANEL_WIDTH = 600;
inline constexpr int DATA_PANEL_HEIGHT = 24;

// Paints the shown surface into the main window: the part around the traveller over a map
// (mode 3), or a picture whole (mode 4, or a picture map), scaled smoothly to the window with
// its shape kept.
void DrawBitMap(platform::WindowHandle window);

// DrawBitMap's work on a target surface: client is the window's rectangle, mapWindowFrame the map
// window's frame when it exists (nothing is painted under it), dataPanel the read-out panel, and
// marker the traveller's pel on shown, taken with it from the shown map. Reads and moves
// viewScrollX and viewScrollY. picture: shown is a picture, not the drawn map.
void paintMainView(platform::Surface& target, const platform::Rect& client, const platform::Surface& shown,
                   platform::Point marker, const platform::Surface* dataPanel, const std::optional<platform::Rect>& mapWindowFrame,
                   bool picture = false);

// The scroll offset that keeps a pel inside the middle half of the window, limited to the bitmap.
int followScroll(int pel, int scroll, int windowSize, int bitmapSize);
// A read-out value: right-aligned in width characters with the decimals, cut to width.
std::string formatReadout(double value, int width, int decimals);

// What the read-out shows in place of numbers while there is no current position: none yet, or
// the receiver has sent none for FIX_STALE_MS.
inline constexpr const char* NO_POSITION_TEXT = "no fix";
// The profile key ([ZE_ZAV]) of the read-out's second speed unit and its values.
inline constexpr const char* SPEED_UNIT_KEY = "SPEED_UNIT";
inline constexpr const char* SPEED_UNIT_KMH = "km/h";
inline constexpr const char* SPEED_UNIT_MPH = "mph";
inline constexpr double KMH_PER_KNOT = 1.852;
inline constexpr double MPH_PER_KNOT = 1.852 / 1.609344;
struct ReadoutTexts {
  std::string latitude, longitude;
  std::string speed;       // knots, with the unit
  std::string speedOther;  // in km/h or mph as the profile says, with the unit
  std::string fix;         // the fix's mode and satellites, as far as the receiver tells them
};
// The read-out's values at the monotonic time nowMs: the last position, speed and fix quality,
// kept until a new one comes, or NO_POSITION_TEXT once it is old.
ReadoutTexts readoutTexts(const ProgramState& s, std::int64_t nowMs);
// The fix's quality as the read-out says it: "No fix", "2D" or "3D", then the satellites used
// ("8 of 11 sats" with those in view); empty when the receiver told none of it.
std::string fixQualityText(const Fix& fix);
// The profile's SPEED_UNIT: "km/h" (also when missing) or "mph"; another value is told on
// standard error and km/h taken.
SpeedUnit speedUnitFromProfile();

// The window procedure of the map window: its surface at creation, its copy when painted.
long MapWindowProc(platform::WindowHandle window, unsigned message, platform::MParam mp1, platform::MParam mp2);

// Map / Window / Open Window: only while a 100K map of the Travel collection is shown. (Close
// Window is closeMapWindow of the map view set-up, which the redraw requests and Reset share.)
void openMapWindowCommand();
// Setup / Data On: the read-out panel with its labels, when it does not exist yet.
void dataOnCommand();
// Setup / Data Off.
void dataOffCommand();

// The label font of the read-out panel: the first "Helv" or "Tms" font whose average character
// width is at most 4, else 5, else 6; nothing when none is.
std::optional<int> chooseReadoutFont(std::span<const platform::FontMetrics> fonts);
