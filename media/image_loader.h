#pragma once
// Picture files shown in the main window: GetBitMap replaces the shown surface by a picture of
// its own size, read with LoadBitmap. Every failure is told in a message box.
#include <functional>
#include <memory>
#include <string_view>

#include "platform/surface.h"
#include "platform/window.h"

struct ShownMapState;

inline constexpr const char* IMAGE_OPEN_TITLE = "Open Image File";
inline constexpr const char* IMAGE_NOT_FOUND_TEXT = "Image file could not be found.";
inline constexpr const char* IMAGE_NOT_INTERPRETED_TEXT = "Image file could not be interpreted by any IO procedures.";
inline constexpr const char* IMAGE_NOT_TRANSLATABLE_TEXT = "No IMAGE IO Procedures exist which can translate the image.";
inline constexpr const char* IMAGE_NOT_OPENED_TEXT = "Image file could not be opened.";
inline constexpr const char* IMAGE_INCOMPATIBLE_HEADER_TEXT = "Incompatible image file header.";
inline constexpr const char* IMAGE_HEADER_UNAVAILABLE_TEXT = "Image header unavailable.";
inline constexpr const char* IMAGE_NO_MEMORY_TEXT = "Can't allocate image memory.";
inline constexpr const char* IMAGE_NO_PS_TEXT = "Can't create image presentation space.";
inline constexpr const char* IMAGE_NO_BITMAP_TEXT = "Can't create initial bitmap.";
// The largest picture shown: a picture map or a site picture is a screen or a few; one beyond
// these (however small its file) is refused as "Can't allocate image memory.".
inline constexpr int MAX_PICTURE_SIDE = 8192;                        // pels
inline constexpr long long MAX_PICTURE_BYTES = 32LL * 1024 * 1024;  // of its surface, 4 bytes a pel
inline constexpr const char* GETBITMAP_FAILED_TEXT = "Error Return from LoadBitmap";
inline constexpr const char* GETBITMAP_TITLE = "GetBitMap Module";

// What a caller draws on a picture before it is shown (a picture map's sites); called with the
// surface's lock held.
using PictureReady = std::function<void(platform::Surface&)>;

// Reads the picture at the DOS path into a new surface of its size. Rows are set bottom row first;
// rows that a short file does not reach stay black, as the surface was created. Once every row is
// read and ready has drawn on it, the picture becomes the shown map's surface, so that no repaint shows
// it half loaded; the picture shown before stays until then. Returns the surface, or nullptr after
// a message box; after a failure nothing is shown (or the empty surface whose bitmap could not be
// made).
std::shared_ptr<platform::Surface> LoadBitmap(ShownMapState& s, std::string_view path, const PictureReady& ready = {});

// Replaces the state's shown surface by the picture loaded with LoadBitmap and asks the window to
// repaint; a failure adds the box "Error Return from LoadBitmap". The caller sets mainViewMode.
std::shared_ptr<platform::Surface> GetBitMap(ShownMapState& s, platform::WindowHandle window, std::string_view path,
                                             const PictureReady& ready = {});
