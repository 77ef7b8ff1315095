#include "media/image_loader.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/image.h"
#include "platform/message_box.h"
#include "model/shown_map.h"

namespace {

void setShownPs(ShownMapState& s, std::shared_ptr<platform::Surface> surface) {
  std::lock_guard lock(s.surfaceMutex);
  s.shownMap.surface = std::move(surface);
}

// After a failure the old picture is gone all the same: nothing is shown, or the surface whose
// bitmap could not be made.
std::shared_ptr<platform::Surface> fail(ShownMapState& s, const char* text,
                                        std::shared_ptr<platform::Surface> shown = nullptr) {
  setShownPs(s, std::move(shown));
  platform::messageBox(text, IMAGE_OPEN_TITLE, platform::MB_ERROR_STYLE);
  return nullptr;
}

}  // namespace

std::shared_ptr<platform::Surface> LoadBitmap(ShownMapState& s, std::string_view path, const PictureReady& ready) {
  const std::optional<std::filesystem::path> hostPath = platform::resolveDosPath(path);
  const platform::ImageKind kind = hostPath ? platform::identifyImageFile(*hostPath) : platform::ImageKind::Missing;
  if (kind == platform::ImageKind::Missing) return fail(s, IMAGE_NOT_FOUND_TEXT);
  if (kind == platform::ImageKind::NotAnImage) return fail(s, IMAGE_NOT_INTERPRETED_TEXT);

  platform::ImageFile file;
  const platform::ImageLimits limits{MAX_PICTURE_SIDE, MAX_PICTURE_BYTES / 4};
  switch (file.open(*hostPath, limits)) {
    case platform::ImageOpenResult::Ok: break;
    case platform::ImageOpenResult::CannotOpen: return fail(s, IMAGE_NOT_OPENED_TEXT);
    case platform::ImageOpenResult::HeaderUnavailable: return fail(s, IMAGE_HEADER_UNAVAILABLE_TEXT);
    case platform::ImageOpenResult::IncompatibleHeader: return fail(s, IMAGE_INCOMPATIBLE_HEADER_TEXT);
    case platform::ImageOpenResult::CannotTranslate: return fail(s, IMAGE_NOT_TRANSLATABLE_TEXT);
    case platform::ImageOpenResult::TooLarge: return fail(s, IMAGE_NO_MEMORY_TEXT);
  }
  const platform::ImageHeader& header = file.header();

  std::vector<std::uint32_t> row;
  try {
    row.resize(static_cast<std::size_t>(header.cx));
  } catch (const std::bad_alloc&) {
    return fail(s, IMAGE_NO_MEMORY_TEXT);
  }

  std::shared_ptr<platform::Surface> surface;
  try {
    surface = std::make_shared<platform::Surface>(header.cx, header.cy);
  } catch (const std::bad_alloc&) {
    return fail(s, IMAGE_NO_PS_TEXT);
  }
  // A surface whose bitmap could not be made is 0 by 0.
  if (surface->width() != header.cx || surface->height() != header.cy) return fail(s, IMAGE_NO_BITMAP_TEXT, surface);

  for (int y = 0; y < header.cy; ++y) {
    const int pels = file.readRow(y, row);
    if (pels > 0) surface->setRow(y, std::span<const std::uint32_t>(row.data(), static_cast<std::size_t>(pels)));
  }
  // Shown only now: a repaint while the rows come in would show the picture half black.
  if (ready) {
    std::lock_guard lock(surface->mutex());
    ready(*surface);
  }
  setShownPs(s, surface);
  return surface;
}

std::shared_ptr<platform::Surface> GetBitMap(ShownMapState& s, platform::WindowHandle window, std::string_view path,
                                             const PictureReady& ready) {
  std::shared_ptr<platform::Surface> result = LoadBitmap(s, path, ready);
  if (!result) {
    platform::messageBox(GETBITMAP_FAILED_TEXT, GETBITMAP_TITLE, platform::MB_ERROR_STYLE);
  } else {
    platform::invalidateWindow(window);
  }
  return result;
}
