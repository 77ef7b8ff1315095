#pragma once
// Starting and stopping the GPS mode: the port, the reader and position threads and, in the
// Travel collection, the first map.

#include "shell/program_state.h"

// Mode / GPS: starts the GPS mode when tourState is TourIdle; otherwise does nothing.
void gpsStart(ProgramState& s);
// Stops every worker (asked and joined, never killed), closes the port and the sound; then
// either restarts the GPS mode (tourState not TourIdle: a collection change) or closes the map
// window (Reset), leaving the last map or picture shown.
void StopAllActivity(ProgramState& s);
// Mode / Reset: also keeps the last fix in the profile.
void resetCommand(ProgramState& s);

// The profile keys of the last fix, in degrees (north and east positive).
inline constexpr const char* LAST_LATITUDE_KEY = "LAST_LATITUDE";
inline constexpr const char* LAST_LONGITUDE_KEY = "LAST_LONGITUDE";
// Writes the last fix to the profile (at Reset and at exit); nothing when there has been none.
void keepLastFix(ProgramState& s);
// At start: the first view of GPS mode is centred on the fix kept in the profile, so that a
// traveller far from the usual starting view gets the map of where he is. Without both keys
// (a first run), or with a value that is no position, the starting view stays.
void startAtLastFix(ProgramState& s);
// Map / Collection: 1 Travel to 5 Parks; restarts the GPS mode when it runs. A tour collection
// whose picture maps are on no drive would show nothing but a still picture: it is not taken,
// and the user is told where its maps were looked for. A tour found on a drive other than the
// current one makes that drive current, so that its pictures and sounds are read from there.
void collectionCommand(ProgramState& s, Collection collection);
inline constexpr const char* TOUR_NOT_FOUND_TITLE = "Map Collection";
// "Travel", "Gettysburg", "Antietam", "Virginia", "Parks".
const char* collectionName(Collection collection);
// Setup / Sound Off.
void soundOffCommand(ProgramState& s);
