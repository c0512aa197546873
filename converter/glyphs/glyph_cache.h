// The cell glyphs of each layout, made once per run: the built-in VGA glyphs, or those of the
// console fonts of a directory (--font-dir). Asked from several threads at once.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "converter/canvas/canvas.h"
#include "converter/glyphs/cell_glyphs.h"

namespace converter {

class GlyphCache {
 public:
  // An empty directory: the built-in glyphs.
  explicit GlyphCache(std::string directory) : directory_(std::move(directory)) {}

  // The glyphs for cells `height` pixels high; throws FontError when no font of the directory
  // holds them.
  const CellGlyphs& For(int height) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = glyphs_.find(height);
    if (found == glyphs_.end()) {
      found = glyphs_
                  .emplace(height, directory_.empty() ? CellGlyphs::Vga(height)
                                                      : FindCellGlyphs(directory_, height))
                  .first;
    }
    return found->second;
  }

  // The canvas glyphs for cells `height` pixels high with every other code page 437 glyph: the
  // VGA's own with the built-in glyphs, else those of their font (the VGA's where it has none).
  // Throws FontError when there is no font.
  const CellGlyphs& WholeFontFor(int height) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = whole_.find(height);
    if (found == whole_.end()) {
      const CellGlyphs& canvas = For(height);
      found = whole_
                  .emplace(height, canvas.FontPath().empty()
                                       ? CellGlyphs::Vga(height, true)
                                       : CellGlyphs::WithWholeFont(
                                             canvas, LoadConsoleFont(canvas.FontPath())))
                  .first;
    }
    return found->second;
  }

  // Makes every set of glyphs that a picture of either layout may ask for, so that threads may
  // then share the cache, which they only look into. Throws FontError when a font is missing.
  void MakeAll() {
    for (const int rows : {25, 50}) {
      For(CellHeightOf(rows));
      WholeFontFor(CellHeightOf(rows));
    }
  }

  // The glyphs of a canvas's layout: 8 x 16 cells for 25 rows, 8 x 8 for 50; both 640 x 400.
  const CellGlyphs& ForCanvas(const Canvas& canvas) { return For(CellHeightOf(canvas.Rows())); }

  static constexpr int CellHeightOf(int rows) { return rows == 50 ? 8 : 16; }

 private:
  std::string directory_;
  std::recursive_mutex mutex_;  // the glyphs once made stay where they are: only the making
  std::map<int, CellGlyphs> glyphs_;
  std::map<int, CellGlyphs> whole_;
};

}  // namespace converter
