#pragma once
// Noting places on the 100K map: a click opens the display of a place noted nearby, or the
// capture of a new one; the places options choose which place-name categories are written.
#include "platform/window.h"

// Half-sizes of the window around a click in which a noted place is found, in degrees.
inline constexpr double PLACE_MATCH_LONGITUDE = 0.0015;
inline constexpr double PLACE_MATCH_LATITUDE = 0.001;

// A note that could not be written is told, with the file it was meant for and what to do, under
// the dialog's own title; the dialog stays open with what was typed.
inline constexpr const char* PLACE_NOT_WRITTEN_TEXT = "The place note could not be written to ";
inline constexpr const char* PLACE_NOT_WRITTEN_HINT =
    ". Make sure that folder can be written and its drive has room, then press OK again; Cancel drops the note.";
inline constexpr const char* DESCRIPTION_NOT_WRITTEN_TEXT = "The site description could not be written to ";
inline constexpr const char* DESCRIPTION_NOT_WRITTEN_HINT =
    ". Make sure that folder can be written and its drive has room, then press Done again; Esc drops the change.";

// WM_BUTTON1DOWN of the main window at client pels (x, y).
void handlePlaceClick(int x, int y);

long SiteCaptureDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2);
long SiteDisplayDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2);
long PlacesOptionsDlgProc(platform::WindowHandle dialog, unsigned message, platform::MParam mp1, platform::MParam mp2);

// Setup / Places option.
void placesOptionCommand();
