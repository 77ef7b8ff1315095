#pragma once
#include <optional>
#include <string_view>

#include "platform/window.h"

inline constexpr const char* MAIN_WINDOW_TITLE = "Quendrel - Version 1.0";

// The main client window's procedure: creation, commands, keys, painting, clicks and the media
// notification.
long MainWindowProc(platform::WindowHandle window, unsigned message, platform::MParam mp1, platform::MParam mp2);

// The first window's client: the map bitmap's least size, so that a whole map shows.
inline constexpr int PREFERRED_CLIENT_WIDTH = 1024;
inline constexpr int PREFERRED_CLIENT_HEIGHT = 768;
// The profile key of the main window's placement: "x y width height maximized".
inline constexpr const char* WINDOW_PLACEMENT_KEY = "WindowPlacement";

// The placement kept in the profile at the last end, if there is a readable one.
std::optional<platform::WindowPlacement> savedWindowPlacement();
std::optional<platform::WindowPlacement> parseWindowPlacement(std::string_view text);
// Keeps the main window's placement in the profile for the next start.
void keepWindowPlacement();

// Reads the serial settings from the user profile into the program state.
void readSerialSettings();

// True when no map drawing is requested, running or waiting to be published.
bool mapDrawingIdle();
