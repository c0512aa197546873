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

  // The canvas glyphs for cells `height` pixels high with every other code page 437 glyph of
  // their font; with the built-in glyphs, of the first console font that serves in Debian's
  // place for them. Throws FontError when there is none.
  const CellGlyphs& WholeFontFor(int height) {
    const std::lock_guard<std::recursive_mutex> hold(mutex_);
    auto found = whole_.find(height);
    if (found == whole_.end()) {
      const CellGlyphs& canvas = For(height);
      const std::string path = canvas.FontPath().empty()
                                   ? FindCellGlyphs(kConsoleFontDirectory, height).FontPath()
                                   : canvas.FontPath();
      found =
          whole_.emplace(height, CellGlyphs::WithWholeFont(canvas, LoadConsoleFont(path))).first;
    }
    return found->second;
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
