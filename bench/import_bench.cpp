// zk_import_bench [COUNT] [ROUNDS]: the converter's import beside its export, in process, one
// thread. COUNT archive pictures (default 300, both layouts) are written in each format that is
// also read (ans, text, png) by the format table's writers and read back by its readers, ROUNDS
// times (default 3); prints pictures per second each way (the best round) and how many came back
// as the same picture file. Then ANSI art from elsewhere, whose cells are mostly not what a code
// draws (half blocks on coloured backgrounds), so that the eye's matcher chooses most of them
// (on this one thread too).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/archive_pictures.h"
#include "converter/canvas/canvas.h"
#include "converter/formats/picture_file.h"
#include "converter/formats/table.h"
#include "converter/glyphs/glyph_cache.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ANSI art of 24 rows of half blocks in changing colours on changing backgrounds.
std::string ForeignArt(int seed) {
  std::string art;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const int colour = (row * 3 + column / 7 + seed) % 8;
      art += "\x1b[0;" + std::to_string(30 + (colour + seed) % 8) + ";" +
             std::to_string(40 + colour) + (column % 5 == 0 ? ";1m" : "m") +
             ((column + seed) % 3 == 0  ? "\xdf"
              : (column + row) % 4 == 0 ? "\xb1"
                                        : "\xdc");
    }
    art += "\r\n";
  }
  return art;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 300;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<Bytes> pictures;
  for (int index = 0; index < count; ++index) {
    const std::string file = bench::ArchivePicture(index);
    const Bytes bytes(file.begin(), file.end());
    const int rows = static_cast<int>(bytes.size() / 80);
    pictures.push_back(converter::InLayout(bytes, rows));
  }
  const console::ColourMode colours = console::ColourMode::kTrueColour;
  converter::GlyphCache glyphs("");
  std::printf("%-6s %14s %14s %18s\n", "format", "export pics/s", "import pics/s",
              "same picture back");
  for (const converter::FormatRow& row : converter::Formats()) {
    if (!row.Writes() || !row.Reads() || row.name == "zkr") continue;
    double best_export = 1e30;
    double best_import = 1e30;
    int same = 0;
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::string> outputs;
      outputs.reserve(pictures.size());
      auto start = Clock::now();
      for (const Bytes& picture : pictures) {
        const converter::Canvas canvas(picture);
        outputs.push_back(row.writer(converter::WriteRequest{.canvas = canvas,
                                                             .picture = picture,
                                                             .name = "BILD",
                                                             .modified = 0,
                                                             .colours = colours,
                                                             .box = std::nullopt,
                                                             .glyphs = glyphs}));
      }
      best_export = std::min(best_export, Seconds(start));
      same = 0;
      start = Clock::now();
      for (std::size_t at = 0; at < outputs.size(); ++at) {
        const Bytes file(outputs[at].begin(), outputs[at].end());
        const int rows = static_cast<int>(pictures[at].size() / 80);
        const Bytes back = row.reader(converter::ReadRequest{file, "x", "", rows, glyphs});
        if (back == pictures[at]) ++same;
      }
      best_import = std::min(best_import, Seconds(start));
    }
    std::printf("%-6s %14.0f %14.0f %12d of %d\n", std::string(row.name).c_str(),
                count / best_export, count / best_import, same, count);
  }
  // ANSI art from elsewhere: most cells chosen by the eye's matcher.
  const converter::FormatRow& ans = converter::InputFormatOf("x.ans", {});
  std::vector<std::string> art;
  art.reserve(static_cast<std::size_t>(count));
  for (int seed = 0; seed < count; ++seed) art.push_back(ForeignArt(seed));
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    for (const std::string& piece : art) {
      const Bytes file(piece.begin(), piece.end());
      ans.reader(converter::ReadRequest{file, "x.ans", "", 0, glyphs});
    }
    best = std::min(best, Seconds(start));
  }
  std::printf("%-6s %14s %14.0f %18s\n", "ans*", "-", count / best, "(art from elsewhere)");
  return 0;
}
