#include "converter/matching/eye_match.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>

#include "console/pc_colours.h"
#include "converter/canvas/cell_codes.h"
#include "converter/glyphs/raster.h"
#include "converter/matching/blur.h"
#include "converter/matching/colour_error.h"
#include "converter/matching/image_match.h"

namespace converter {
namespace {

// How the drawing is looked at, each on a grid of points as fine as it needs (what a blur leaves
// of an image has nothing much finer than its width):
// - from a distance, blurs of a quarter and of half a cell's width: the tones, where a shade's
//   pixels and neighbouring cells blend;
// - up close, a blur of one pixel: each cell's own colour, where the shades' dots have blended
//   but the cells and the lines of the frame pieces have not;
// - the band between one pixel and half a cell (the blur of one pixel less the blur of four, a
//   difference of Gaussians, where the eye is most sensitive to contrast): the structure, which
//   the drawing should have where the image has it and nowhere else. In it a chequer of far
//   tones, where the image is smooth, or a frame piece's lines where it has no edge, are errors
//   however well they blend from afar, and a run of the same code is none. OKLab's distance of
//   such small differences is taken from its slope at the image's colour there.
// The band's weight is the most the tones allow: more, and smooth images would keep their tone
// only as well as each cell's nearest colour alone keeps it.
struct ScaleSetting {
  double sigma;
  int step;
  float weight;
  double coarse_sigma = 0;  // above 0: the band between the blurs of `sigma` and of this
};
constexpr std::array<ScaleSetting, 4> kScales = {
    {{2.0, 2, 1.0F}, {4.0, 4, 1.0F}, {1.0, 2, 2.0F}, {1.0, 4, 0.75F, 4.0}}};
// Passes over the box; the search stops earlier once a pass changes almost nothing.
constexpr int kMostPasses = 6;
constexpr double kSettledShare = 0.03;
// The colours tried for each pattern: those whose drawing brings the cell's mean colour nearest.
constexpr std::size_t kColoursTried = 3;
// The cells of a block that a thread works on: 32 pixels wide and at least as tall, more than a
// change reaches to another's (a change writes the blurred drawing up to 12 pixels around its
// cell, and a cell's choice reads it up to 12 pixels around), so that blocks with a block
// between them never meet; small, so that the threads share a quarter's blocks evenly.
constexpr int kBlockColumns = 4;
constexpr int kBlockRows = 4;
// A cell whose pixels are this near a code's drawing (mean squared OKLab distance per pixel) is
// taken as that drawing: what a JPEG of high quality leaves of a picture's image.
constexpr float kDrawnCellError = 0.002F;

// Threads that meet before going on: each call of Meet returns once all `count` have called it.
class Meeting {
 public:
  explicit Meeting(int count) : count_(count) {}

  void Meet() {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned round = round_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++round_;
      all_there_.notify_all();
      return;
    }
    all_there_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_there_;
  int count_;
  int arrived_ = 0;
  unsigned round_ = 0;
};

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;
};

Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(const Vec3& a, float f) {
  return {a.x * f, a.y * f, a.z * f};
}

// OKLab's first step, linear sRGB to the cone responses, which blurring leaves linear.
Vec3 ConesOf(float red, float green, float blue) {
  return {0.4122214708F * red + 0.5363325363F * green + 0.0514459929F * blue,
          0.2119034982F * red + 0.6806995451F * green + 0.1073969566F * blue,
          0.0883024619F * red + 0.2817188376F * green + 0.6299787005F * blue};
}

// The cube root to about 3e-5, enough for a distance: a guess from the float's bits (3 % off)
// and one step of Halley's method, which cubes the error.
[[gnu::always_inline]] inline float RoughCubeRoot(float value) {
  value = std::fabs(value);  // a drawing without a cell may round to just below black
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto root = std::bit_cast<float>(bits / 3 + 0x2A5137A0U);
  const float cube = root * root * root;
  return root * (cube + 2 * value) / (2 * cube + value);
}

// OKLab of cone responses.
[[gnu::always_inline]] inline Vec3 LabOfCones(const Vec3& cones) {
  const float l = RoughCubeRoot(cones.x);
  const float m = RoughCubeRoot(cones.y);
  const float s = RoughCubeRoot(cones.z);
  return {0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s,
          1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
          0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

float Distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// OKLab's slope, for one cone response, at `cones`: how far in OKLab a small change of it goes
// (of its cube root). Held below a dim grey's, where the cube root grows without bound.
float GainOf(float cones) {
  constexpr float kDimmest = 0.005F;
  const float root = std::cbrt(std::max(cones, kDimmest));
  return 1.0F / (3.0F * root * root);
}

// The OKLab length of a small change of cone responses `d`, each scaled by its gain.
[[gnu::always_inline]] inline float BandLength(float dl, float dm, float ds) {
  const float l = 0.2104542553F * dl + 0.7936177850F * dm - 0.0040720468F * ds;
  const float a = 1.9779984951F * dl - 2.4285922050F * dm + 0.4505937099F * ds;
  const float b = 0.0259040371F * dl + 0.7827717662F * dm - 0.8086757660F * ds;
  return std::sqrt(l * l + a * a + b * b);
}

// A cell's drawing: a pattern lit in a colour (as cone responses) on black; pattern 0 lights
// nothing. A kept code that is no pen's has its own blurred drawing instead.
struct Choice {
  int pattern = 0;
  Vec3 cones;
};

// One viewing distance, on its grid of points: the blurred image (as OKLab), the blurred drawing
// (as cone responses), the error at each point, and each pattern's blurred mask on the points
// of the patch around a cell that its blur reaches.
struct Scale {
  ScaleSetting setting{};
  std::vector<float> kernel;
  int radius = 0;      // of the blur, in pixels
  int grid_width = 0;  // points across the box
  int grid_height = 0;
  int patch_width = 0;  // points across a cell's patch
  int patch_height = 0;
  int patch_reach = 0;  // points left of (and above) the cell that the patch holds
  int look_reach = 0;   // of those, the points a change is judged on: two sigmas around
  int look_width = 0;
  int look_height = 0;
  std::vector<std::vector<float>> look_masks;  // per pattern, the masks over those points
  std::vector<Vec3> image;
  std::vector<Vec3> drawing;
  std::vector<float> error;
  std::vector<std::vector<float>> masks;  // per pattern, over the patch
  std::vector<float> own_share;           // per pattern: its mean over the cell's own points
  std::vector<std::vector<float>> kept;   // per kept cell that is no pen's: its cones, 3 a point
  // A band: the drawing and the image are the differences of the two blurs (in cones), and
  // `gain` at each point turns a difference of cones into one of OKLab, as OKLab's slope at the
  // image's coarse blur there.
  bool band = false;
  std::vector<float> coarse_kernel;
  std::vector<Vec3> gain;
};

// What a change of one cell is judged on, in one scale: the points around the cell (two
// sigmas), in rows of the same length for every cell, each with the blurred drawing without
// the cell, the blurred image and the error as they stand; points outside the box count 0.
struct Neighbourhood {
  std::vector<float> rest_l, rest_m, rest_s;
  std::vector<float> image_l, image_a, image_b;
  std::vector<float> gain_l, gain_m, gain_s;
  std::vector<float> error;
  std::vector<float> inside;
  mutable std::vector<float> changes;  // each point's change, for the sum
};

using Neighbourhoods = std::array<Neighbourhood, kScales.size()>;

// The caller's thread and `helpers` more that work through runs of tasks together: Run(count,
// task) calls task(index, near) for each index 0 to count - 1 on whichever thread takes it next
// (`near` that thread's own), and returns once all are done.
class Crew {
 public:
  explicit Crew(int helpers) : meeting_(helpers + 1) {
    threads_.reserve(static_cast<std::size_t>(helpers));
    for (int helper = 0; helper < helpers; ++helper) {
      threads_.emplace_back([this] {
        Neighbourhoods near;
        for (;;) {
          meeting_.Meet();
          if (finished_) return;
          Work(near);
          meeting_.Meet();
        }
      });
    }
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  Crew(Crew&&) = delete;
  Crew& operator=(Crew&&) = delete;
  ~Crew() {
    finished_ = true;
    meeting_.Meet();
    for (std::thread& thread : threads_) thread.join();
  }

  void Run(std::size_t count, const std::function<void(std::size_t, Neighbourhoods&)>& task) {
    task_ = &task;
    count_ = count;
    next_ = 0;
    meeting_.Meet();
    Work(near_);
    meeting_.Meet();
  }

 private:
  void Work(Neighbourhoods& near) {
    for (std::size_t at = next_++; at < count_; at = next_++) (*task_)(at, near);
  }

  Meeting meeting_;
  std::vector<std::thread> threads_;
  const std::function<void(std::size_t, Neighbourhoods&)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  bool finished_ = false;  // written before a meeting, read after it
  Neighbourhoods near_;
};

class EyeMatcher {
 public:
  EyeMatcher(std::span<const LinearColour> pixels, int columns, int rows, const CellGlyphs& glyphs,
             std::span<const int> fixed, WorkThreads* helpers)
      : helpers_(helpers),
        columns_(columns),
        rows_(rows),
        cell_height_(glyphs.Height()),
        width_(columns * kCellWidth),
        height_(rows * glyphs.Height()),
        pixels_(pixels),
        glyphs_(glyphs) {
    MakeMasks(glyphs);
    for (int colour = 0; colour < 16; ++colour) {
      const std::uint32_t rgb = console::VgaColour(colour);
      vga_linear_[static_cast<std::size_t>(colour)] = {LinearOf(rgb >> 16), LinearOf(rgb >> 8),
                                                       LinearOf(rgb)};
      vga_[static_cast<std::size_t>(colour)] =
          ConesOf(LinearOf(rgb >> 16), LinearOf(rgb >> 8), LinearOf(rgb));
    }
    const auto cells = static_cast<std::size_t>(columns * rows);
    codes_.assign(cells, 0);
    choices_.assign(cells, Choice{});
    kept_.assign(cells, false);
    for (std::size_t cell = 0; cell < cells; ++cell) {
      if (cell < fixed.size() && fixed[cell] != kFreeCell) {
        codes_[cell] = static_cast<picture::CellCode>(fixed[cell]);
        kept_[cell] = true;
        choices_[cell] = ChoiceOf(codes_[cell]);
      }
    }
  }

  // The error of the drawing as it stands (every cell kept): the sum over the scales of each
  // one's weight times its mean error.
  double Error() {
    Crew alone(0);
    MakeScales(alone);
    double sum = 0;
    for (Scale& scale : scales_) {
      Draw(scale);
      double total = 0;
      for (const float error : scale.error) total += error;
      sum += scale.setting.weight * total / static_cast<double>(scale.error.size());
    }
    return sum;
  }

  std::vector<picture::CellCode> Match() {
    // Blocks of kBlockColumns x kBlockRows cells: a cell's change reaches no cell two blocks
    // away, so the blocks of even columns and rows are worked on side by side, then the other
    // three quarters in turn, each block in its own order; the result is the same whatever the
    // number of threads.
    const int block_columns = (columns_ + kBlockColumns - 1) / kBlockColumns;
    const int block_rows = (rows_ + kBlockRows - 1) / kBlockRows;
    std::array<std::vector<std::pair<int, int>>, 4> quarters;
    for (std::size_t quarter = 0; quarter < quarters.size(); ++quarter) {
      for (int y = static_cast<int>(quarter / 2); y < block_rows; y += 2) {
        for (int x = static_cast<int>(quarter % 2); x < block_columns; x += 2) {
          quarters[quarter].emplace_back(x, y);
        }
      }
    }
    // Threads beside this one for the whole match, as many as the run has idle (at most one for
    // each block of a quarter but one).
    const int helpers =
        helpers_ == nullptr ? 0 : helpers_->Borrow(static_cast<int>(quarters[0].size()) - 1);
    {
      Crew crew(helpers);
      MakeScales(crew);
      StartFromMixes(crew);
      crew.Run(scales_.size(), [this](std::size_t at, Neighbourhoods&) { Draw(scales_[at]); });
      const auto free_cells = static_cast<double>(std::count(kept_.begin(), kept_.end(), false));
      // A cell is tried again only when a cell near it (within the reach of the blurs) changed.
      unsettled_ = std::vector<std::atomic<std::uint8_t>>(codes_.size());
      for (auto& flag : unsettled_) flag.store(1, std::memory_order_relaxed);
      for (int pass = 0; pass < kMostPasses; ++pass) {
        std::atomic<int> changed{0};
        for (const auto& blocks : quarters) {
          crew.Run(blocks.size(), [&](std::size_t at, Neighbourhoods& near) {
            changed += ImproveBlock(blocks[at].first, blocks[at].second, near);
          });
        }
        if (changed <= kSettledShare * free_cells) break;
      }
    }
    if (helpers_ != nullptr) helpers_->Give(helpers);
    return codes_;
  }

 private:
  std::size_t Cell(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }

  // The cells of one block improved in turn; gives how many changed.
  int ImproveBlock(int block_column, int block_row, Neighbourhoods& near) {
    int changed = 0;
    const int left = block_column * kBlockColumns;
    const int top = block_row * kBlockRows;
    for (int row = top; row < std::min(rows_, top + kBlockRows); ++row) {
      for (int column = left; column < std::min(columns_, left + kBlockColumns); ++column) {
        const std::size_t cell = Cell(column, row);
        if (kept_[cell] || unsettled_[cell].load(std::memory_order_relaxed) == 0) continue;
        unsettled_[cell].store(0, std::memory_order_relaxed);
        if (!Improve(column, row, near)) continue;
        ++changed;
        Unsettle(column, row);
      }
    }
    return changed;
  }

  void Unsettle(int column, int row) {
    int reach = 0;
    for (const Scale& scale : scales_) {
      reach = std::max(reach, scale.radius + scale.look_reach * scale.setting.step);
    }
    const int columns = (reach + kCellWidth - 1) / kCellWidth;
    const int rows = (reach + cell_height_ - 1) / cell_height_;
    for (int y = std::max(0, row - rows); y <= std::min(rows_ - 1, row + rows); ++y) {
      for (int x = std::max(0, column - columns); x <= std::min(columns_ - 1, column + columns);
           ++x) {
        unsettled_[Cell(x, y)].store(1, std::memory_order_relaxed);
      }
    }
  }

  void MakeMasks(const CellGlyphs& glyphs) {
    for (int pattern = 0; pattern <= picture::kPatterns; ++pattern) {
      auto& mask = masks_[static_cast<std::size_t>(pattern)];
      mask.assign(static_cast<std::size_t>(kCellWidth * cell_height_), 0.0F);
      if (pattern == 0) continue;
      const std::uint8_t glyph = picture::PatternTable[static_cast<std::size_t>(pattern)];
      for (int y = 0; y < cell_height_; ++y) {
        const std::uint8_t bits = glyphs.Row(glyph, y);
        for (int x = 0; x < kCellWidth; ++x) {
          if ((bits & (0x80 >> x)) != 0) mask[static_cast<std::size_t>(y * kCellWidth + x)] = 1;
        }
      }
    }
  }

  Choice ChoiceOf(picture::CellCode code) const {
    if (code == 0 || !IsPenCode(code)) return {};
    const picture::DecodedCell decoded = picture::DecodeCell(code);
    return {decoded.pattern, vga_[decoded.colour]};
  }

  // A plane of pixels of the cell's size blurred on a patch around it, sampled at the scale's
  // points: what the cell's drawing adds to the blurred drawing around it.
  std::vector<float> BlurredOnPatch(const Scale& scale, const std::vector<float>& cell_plane) {
    std::vector<float> points = BlurredOnPatch(scale, cell_plane, scale.kernel);
    if (scale.band) {
      const std::vector<float> coarse = BlurredOnPatch(scale, cell_plane, scale.coarse_kernel);
      for (std::size_t at = 0; at < points.size(); ++at) points[at] -= coarse[at];
    }
    return points;
  }

  std::vector<float> BlurredOnPatch(const Scale& scale, const std::vector<float>& cell_plane,
                                    const std::vector<float>& kernel) {
    const int margin = scale.patch_reach * scale.setting.step;
    const int width = kCellWidth + 2 * margin;
    const int height = cell_height_ + 2 * margin;
    std::vector<float> plane(static_cast<std::size_t>(width * height), 0.0F);
    for (int y = 0; y < cell_height_; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        plane[static_cast<std::size_t>((y + margin) * width + x + margin)] =
            cell_plane[static_cast<std::size_t>(y * kCellWidth + x)];
      }
    }
    std::vector<float> scratch;
    BlurPlane(plane, width, height, kernel, scratch);
    std::vector<float> points(static_cast<std::size_t>(scale.patch_width * scale.patch_height));
    const int step = scale.setting.step;
    for (int py = 0; py < scale.patch_height; ++py) {
      for (int px = 0; px < scale.patch_width; ++px) {
        points[static_cast<std::size_t>(py * scale.patch_width + px)] =
            plane[static_cast<std::size_t>((py * step + step / 2) * width + px * step + step / 2)];
      }
    }
    return points;
  }

  void MakeScales(Crew& crew) {
    crew.Run(scales_.size(), [this](std::size_t at, Neighbourhoods&) {
      MakeScale(scales_[at], kScales[at], glyphs_);
    });
  }

  // The image blurred by `kernel` (linear light), at the points of a grid of `step` pixels
  // only: across at the points' columns, then down at their rows.
  std::vector<Vec3> ImageAtPoints(const std::vector<float>& kernel, int step) const {
    const int radius = static_cast<int>(kernel.size() / 2);
    const int grid_width = width_ / step;
    const int grid_height = height_ / step;
    std::vector<Vec3> points(static_cast<std::size_t>(grid_width * grid_height));
    std::vector<Vec3> across(static_cast<std::size_t>(height_ * grid_width));
    for (int y = 0; y < height_; ++y) {
      const LinearColour* line = pixels_.data() + static_cast<std::size_t>(y * width_);
      for (int gx = 0; gx < grid_width; ++gx) {
        const int x = gx * step + step / 2;
        Vec3 sum;
        for (int at = std::max(0, x - radius); at <= std::min(width_ - 1, x + radius); ++at) {
          const float weight = kernel[static_cast<std::size_t>(at - x + radius)];
          sum = sum + Vec3{line[at].red, line[at].green, line[at].blue} * weight;
        }
        across[static_cast<std::size_t>(y * grid_width + gx)] = sum;
      }
    }
    for (int gy = 0; gy < grid_height; ++gy) {
      const int y = gy * step + step / 2;
      for (int gx = 0; gx < grid_width; ++gx) {
        Vec3 sum;
        for (int at = std::max(0, y - radius); at <= std::min(height_ - 1, y + radius); ++at) {
          sum = sum + across[static_cast<std::size_t>(at * grid_width + gx)] *
                          kernel[static_cast<std::size_t>(at - y + radius)];
        }
        points[static_cast<std::size_t>(gy * grid_width + gx)] = sum;
      }
    }
    return points;
  }

  void MakeScale(Scale& scale, const ScaleSetting& setting, const CellGlyphs& glyphs) {
    scale.setting = setting;
    scale.band = setting.coarse_sigma > 0;
    scale.kernel = GaussianKernel(setting.sigma);
    if (scale.band) scale.coarse_kernel = GaussianKernel(setting.coarse_sigma);
    scale.radius = static_cast<int>((scale.band ? scale.coarse_kernel : scale.kernel).size() / 2);
    const int step = setting.step;
    scale.grid_width = width_ / step;
    scale.grid_height = height_ / step;
    scale.patch_reach = (scale.radius + step - 1) / step;
    scale.look_reach =
        std::min(scale.patch_reach,
                 static_cast<int>(std::ceil((scale.band ? 1.5 : 2.0) *
                                            std::max(setting.sigma, setting.coarse_sigma) / step)));
    scale.look_width = kCellWidth / step + 2 * scale.look_reach;
    scale.look_height = cell_height_ / step + 2 * scale.look_reach;
    scale.patch_width = kCellWidth / step + 2 * scale.patch_reach;
    scale.patch_height = cell_height_ / step + 2 * scale.patch_reach;
    if (scale.band) {
      const std::vector<Vec3> fine = ImageAtPoints(scale.kernel, step);
      const std::vector<Vec3> coarse = ImageAtPoints(scale.coarse_kernel, step);
      scale.image.resize(fine.size());
      scale.gain.resize(fine.size());
      for (std::size_t at = 0; at < fine.size(); ++at) {
        const Vec3 fine_cones = ConesOf(fine[at].x, fine[at].y, fine[at].z);
        const Vec3 coarse_cones = ConesOf(coarse[at].x, coarse[at].y, coarse[at].z);
        scale.image[at] = fine_cones - coarse_cones;
        scale.gain[at] = {GainOf(coarse_cones.x), GainOf(coarse_cones.y), GainOf(coarse_cones.z)};
      }
    } else {
      scale.image = ImageAtPoints(scale.kernel, step);
      for (Vec3& point : scale.image) point = LabOfCones(ConesOf(point.x, point.y, point.z));
    }
    scale.masks.clear();
    scale.own_share.clear();
    scale.look_masks.clear();
    const int own_width = kCellWidth / step;
    const int own_height = cell_height_ / step;
    for (const auto& mask : masks_) {
      scale.masks.push_back(BlurredOnPatch(scale, mask));
      float share = 0;
      for (int py = 0; py < own_height; ++py) {
        for (int px = 0; px < own_width; ++px) {
          share += scale.masks.back()[static_cast<std::size_t>(
              (py + scale.patch_reach) * scale.patch_width + px + scale.patch_reach)];
        }
      }
      scale.own_share.push_back(share / static_cast<float>(own_width * own_height));
      std::vector<float> look(static_cast<std::size_t>(scale.look_width * scale.look_height));
      const int skip = scale.patch_reach - scale.look_reach;
      for (int py = 0; py < scale.look_height; ++py) {
        for (int px = 0; px < scale.look_width; ++px) {
          look[static_cast<std::size_t>(py * scale.look_width + px)] =
              scale.masks
                  .back()[static_cast<std::size_t>((py + skip) * scale.patch_width + px + skip)];
        }
      }
      scale.look_masks.push_back(std::move(look));
    }
    // Kept cells that no pen draws: their own drawing (a blinking one as the mean of its
    // phases), blurred the same way.
    scale.kept.assign(codes_.size(), {});
    std::vector<std::uint8_t> phases(static_cast<std::size_t>(2 * kCellWidth * cell_height_));
    const std::size_t per_phase = phases.size() / 2;
    for (std::size_t cell = 0; cell < codes_.size(); ++cell) {
      if (!kept_[cell] || codes_[cell] == 0 || IsPenCode(codes_[cell])) continue;
      const CellLook look = LookOf(CanvasCellOf(codes_[cell]));
      DrawCell(glyphs, look, BlinkPhase::kVisible, phases.data(), kCellWidth);
      DrawCell(glyphs, look, BlinkPhase::kHidden, phases.data() + per_phase, kCellWidth);
      std::array<std::vector<float>, 3> planes;
      for (auto& plane : planes) plane.resize(per_phase);
      for (std::size_t at = 0; at < per_phase; ++at) {
        const Vec3 mean = (vga_[phases[at]] + vga_[phases[per_phase + at]]) * 0.5F;
        planes[0][at] = mean.x;
        planes[1][at] = mean.y;
        planes[2][at] = mean.z;
      }
      std::array<std::vector<float>, 3> blurred;
      for (std::size_t channel = 0; channel < 3; ++channel) {
        blurred[channel] = BlurredOnPatch(scale, planes[channel]);
      }
      auto& kept = scale.kept[cell];
      kept.resize(3 * blurred[0].size());
      for (std::size_t at = 0; at < blurred[0].size(); ++at) {
        kept[3 * at] = blurred[0][at];
        kept[3 * at + 1] = blurred[1][at];
        kept[3 * at + 2] = blurred[2][at];
      }
    }
  }

  // Calls visit(point index, patch index) for the scale's points of the cell's patch that lie
  // in the box, out to `reach` points around the cell (at most the patch's).
  template <typename Visit>
  void ForPatch(const Scale& scale, int column, int row, int reach, Visit visit) const {
    const int left = column * (kCellWidth / scale.setting.step) - scale.patch_reach;
    const int top = row * (cell_height_ / scale.setting.step) - scale.patch_reach;
    const int skip = scale.patch_reach - reach;
    const int first_y = std::max(skip, -top);
    const int last_y = std::min(scale.patch_height - skip, scale.grid_height - top);
    const int first_x = std::max(skip, -left);
    const int last_x = std::min(scale.patch_width - skip, scale.grid_width - left);
    for (int py = first_y; py < last_y; ++py) {
      for (int px = first_x; px < last_x; ++px) {
        visit(static_cast<std::size_t>((top + py) * scale.grid_width + left + px),
              static_cast<std::size_t>(py * scale.patch_width + px));
      }
    }
  }

  // Adds (or with `sign` -1 takes away) a cell's drawing to the scale's blurred drawing.
  void AddCell(Scale& scale, int column, int row, float sign) {
    const std::size_t cell = Cell(column, row);
    const auto& kept = scale.kept[cell];
    if (!kept.empty()) {
      ForPatch(scale, column, row, scale.patch_reach, [&](std::size_t at, std::size_t in) {
        scale.drawing[at] =
            scale.drawing[at] + Vec3{kept[3 * in], kept[3 * in + 1], kept[3 * in + 2]} * sign;
      });
      return;
    }
    const Choice& choice = choices_[cell];
    if (choice.pattern == 0) return;
    const std::vector<float>& mask = scale.masks[static_cast<std::size_t>(choice.pattern)];
    const Vec3 cones = choice.cones * sign;
    ForPatch(scale, column, row, scale.patch_reach, [&](std::size_t at, std::size_t in) {
      scale.drawing[at] = scale.drawing[at] + cones * mask[in];
    });
  }

  static float PointError(const Scale& scale, std::size_t at) {
    if (!scale.band) return Distance(LabOfCones(scale.drawing[at]), scale.image[at]);
    const Vec3 d = scale.drawing[at] - scale.image[at];
    const Vec3& gain = scale.gain[at];
    return BandLength(d.x * gain.x, d.y * gain.y, d.z * gain.z);
  }

  void Draw(Scale& scale) {
    scale.drawing.assign(scale.image.size(), Vec3{});
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) AddCell(scale, column, row, 1);
    }
    scale.error.resize(scale.image.size());
    for (std::size_t at = 0; at < scale.image.size(); ++at) scale.error[at] = PointError(scale, at);
  }

  // The threshold of a cell for the share of the second tone: a lattice of as many levels as
  // the box has rows, (row + k column) mod rows with k near the golden section of the rows, so
  // that every column holds each level once (a column's share of each tone is exact, and grows
  // with the share asked for) and each level's cells lie evenly spread.
  float Threshold(int column, int row) const {
    const int levels = rows_;
    int step = static_cast<int>(std::lround(levels * 0.381966));
    while (step > 1 && std::gcd(step, levels) != 1) --step;
    return (static_cast<float>((row + step * column) % levels) + 0.5F) / static_cast<float>(levels);
  }

  // Whether each pixel of the cell is near black or near its brightest pixel's colour, as in a
  // code's drawing: only then is the cell worth comparing with the drawings.
  bool TwoToned(int column, int row) const {
    const LinearColour* first =
        pixels_.data() +
        static_cast<std::size_t>(row * cell_height_ * width_ + column * kCellWidth);
    const auto at = [&](int x, int y) -> const LinearColour& {
      return first[static_cast<std::size_t>(y * width_ + x)];
    };
    LinearColour brightest{};
    for (int y = 0; y < cell_height_; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const LinearColour& pixel = at(x, y);
        if (pixel.red + pixel.green + pixel.blue >
            brightest.red + brightest.green + brightest.blue) {
          brightest = pixel;
        }
      }
    }
    constexpr float kNear = 0.2F;  // in linear light, each component: a JPEG's ringing too
    for (int y = 0; y < cell_height_; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const LinearColour& pixel = at(x, y);
        const bool dark = pixel.red < kNear && pixel.green < kNear && pixel.blue < kNear;
        const bool lit = std::abs(pixel.red - brightest.red) < kNear &&
                         std::abs(pixel.green - brightest.green) < kNear &&
                         std::abs(pixel.blue - brightest.blue) < kNear;
        if (!dark && !lit) return false;
      }
    }
    return true;
  }

  // The start of the search. A cell whose pixels are a code's drawing (an image of a picture,
  // however compressed) starts as that code. Any other is a mix of the two tones (the empty
  // cell, or the block or a shade in a colour) that come nearest to the mean of its pixels, in
  // the share of cells that brings the mix nearest, the cells of each tone placed by a lattice
  // of thresholds: a smooth area of a colour between tones starts as an even mix, the same
  // share in every column, and a ramp goes through the tones in their order.
  void StartFromMixes(Crew& crew) {
    const ImageCellMatcher drawings(glyphs_);
    struct Tone {
      picture::CellCode code;
      Vec3 linear;
      Vec3 lab;
    };
    std::vector<Tone> tones = {{0, Vec3{}, Vec3{}}};
    for (int pattern = 1; pattern <= 4; ++pattern) {
      float lit = 0;
      for (const float bit : masks_[static_cast<std::size_t>(pattern)]) lit += bit;
      lit /= static_cast<float>(kCellWidth * cell_height_);
      for (int colour = 1; colour < 16; ++colour) {
        const Vec3& c = vga_linear_[static_cast<std::size_t>(colour)];
        tones.push_back({picture::EncodeCell(pattern, colour), c * lit,
                         LabOfCones(vga_[static_cast<std::size_t>(colour)] * lit)});
      }
    }
    const float share = 1.0F / static_cast<float>(kCellWidth * cell_height_);
    // A row of cells at a time, on the crew's threads: each cell is its own.
    crew.Run(static_cast<std::size_t>(rows_), [&](std::size_t task, Neighbourhoods&) {
      const int row = static_cast<int>(task);
      std::vector<Oklab> cell_pixels(static_cast<std::size_t>(kCellWidth * cell_height_));
      for (int column = 0; column < columns_; ++column) {
        const std::size_t cell = Cell(column, row);
        if (kept_[cell]) continue;
        Vec3 mean;
        for (int y = 0; y < cell_height_; ++y) {
          for (int x = 0; x < kCellWidth; ++x) {
            const LinearColour& pixel = pixels_[static_cast<std::size_t>(
                (row * cell_height_ + y) * width_ + column * kCellWidth + x)];
            mean = mean + Vec3{pixel.red, pixel.green, pixel.blue} * share;
          }
        }
        if (TwoToned(column, row)) {
          for (int y = 0; y < cell_height_; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
              const LinearColour& pixel = pixels_[static_cast<std::size_t>(
                  (row * cell_height_ + y) * width_ + column * kCellWidth + x)];
              cell_pixels[static_cast<std::size_t>(y * kCellWidth + x)] =
                  OklabOfLinear(pixel.red, pixel.green, pixel.blue);
            }
          }
          const ImageCellMatcher::Match drawn = drawings.Nearest(cell_pixels);
          if (drawn.error < kDrawnCellError) {
            codes_[cell] = drawn.code;
            choices_[cell] = ChoiceOf(drawn.code);
            continue;
          }
        }
        const Vec3 lab = LabOfCones(ConesOf(mean.x, mean.y, mean.z));
        const Tone* first = &tones.front();
        for (const Tone& tone : tones) {
          if (Distance(lab, tone.lab) < Distance(lab, first->lab)) first = &tone;
        }
        const Tone* second = first;
        float second_share = 0;
        float nearest = Distance(lab, first->lab);
        for (const Tone& tone : tones) {
          const Vec3 step = tone.linear - first->linear;
          const float length = step.x * step.x + step.y * step.y + step.z * step.z;
          if (length <= 0) continue;
          const Vec3 offset = mean - first->linear;
          const float along = std::clamp(
              (offset.x * step.x + offset.y * step.y + offset.z * step.z) / length, 0.0F, 1.0F);
          const Vec3 mix = first->linear + step * along;
          const float distance = Distance(LabOfCones(ConesOf(mix.x, mix.y, mix.z)), lab);
          if (distance < nearest) {
            nearest = distance;
            second = &tone;
            second_share = along;
          }
        }
        codes_[cell] = second_share > Threshold(column, row) ? second->code : first->code;
        choices_[cell] = ChoiceOf(codes_[cell]);
      }
    });
  }

  void Gather(const Scale& scale, int column, int row, const Choice& now,
              Neighbourhood& near) const {
    const std::size_t points = scale.look_masks[0].size();
    for (auto* plane :
         {&near.rest_l, &near.rest_m, &near.rest_s, &near.image_l, &near.image_a, &near.image_b,
          &near.gain_l, &near.gain_m, &near.gain_s, &near.error, &near.inside, &near.changes}) {
      plane->assign(points, 0.0F);
    }
    const std::vector<float>& mask = scale.look_masks[static_cast<std::size_t>(now.pattern)];
    const int left = column * (kCellWidth / scale.setting.step) - scale.look_reach;
    const int top = row * (cell_height_ / scale.setting.step) - scale.look_reach;
    for (int py = 0; py < scale.look_height; ++py) {
      const int gy = top + py;
      if (gy < 0 || gy >= scale.grid_height) continue;
      for (int px = 0; px < scale.look_width; ++px) {
        const int gx = left + px;
        if (gx < 0 || gx >= scale.grid_width) continue;
        const auto at = static_cast<std::size_t>(gy * scale.grid_width + gx);
        const auto k = static_cast<std::size_t>(py * scale.look_width + px);
        const Vec3 rest = scale.drawing[at] - now.cones * mask[k];
        near.rest_l[k] = rest.x;
        near.rest_m[k] = rest.y;
        near.rest_s[k] = rest.z;
        near.image_l[k] = scale.image[at].x;
        near.image_a[k] = scale.image[at].y;
        near.image_b[k] = scale.image[at].z;
        if (scale.band) {
          near.gain_l[k] = scale.gain[at].x;
          near.gain_m[k] = scale.gain[at].y;
          near.gain_s[k] = scale.gain[at].z;
        }
        near.error[k] = scale.error[at];
        near.inside[k] = 1;
      }
    }
  }

  // The change of the error, in one scale, if the cell's drawing became `after`. One loop of
  // plain arithmetic over the points, which the compiler turns into vector instructions.
  static float ChangeOf(const Scale& scale, const Neighbourhood& near, const Choice& after) {
    const std::vector<float>& mask_plane =
        scale.look_masks[static_cast<std::size_t>(after.pattern)];
    const std::size_t points = mask_plane.size();
    const float* mask = mask_plane.data();
    const float* rest_l = near.rest_l.data();
    const float* rest_m = near.rest_m.data();
    const float* rest_s = near.rest_s.data();
    const float* image_l = near.image_l.data();
    const float* image_a = near.image_a.data();
    const float* image_b = near.image_b.data();
    const float* error = near.error.data();
    const float* inside = near.inside.data();
    const float cl = after.cones.x;
    const float cm = after.cones.y;
    const float cs = after.cones.z;
    float* changes = near.changes.data();
    if (scale.band) {
      const float* gain_l = near.gain_l.data();
      const float* gain_m = near.gain_m.data();
      const float* gain_s = near.gain_s.data();
      for (std::size_t k = 0; k < points; ++k) {
        const float dl = (rest_l[k] + cl * mask[k] - image_l[k]) * gain_l[k];
        const float dm = (rest_m[k] + cm * mask[k] - image_a[k]) * gain_m[k];
        const float ds = (rest_s[k] + cs * mask[k] - image_b[k]) * gain_s[k];
        changes[k] = inside[k] * (BandLength(dl, dm, ds) - error[k]);
      }
      float sum = 0;
      for (std::size_t k = 0; k < points; ++k) sum += changes[k];
      return scale.setting.weight * sum / static_cast<float>(scale.error.size());
    }
    for (std::size_t k = 0; k < points; ++k) {
      const Vec3 lab = LabOfCones(
          {rest_l[k] + cl * mask[k], rest_m[k] + cm * mask[k], rest_s[k] + cs * mask[k]});
      const float dl = lab.x - image_l[k];
      const float da = lab.y - image_a[k];
      const float db = lab.z - image_b[k];
      changes[k] = inside[k] * (std::sqrt(dl * dl + da * da + db * db) - error[k]);
    }
    float sum = 0;
    for (std::size_t k = 0; k < points; ++k) sum += changes[k];
    return scale.setting.weight * sum / static_cast<float>(scale.error.size());
  }

  // Gives the cell the code that lowers the error most, if any does; true when it changed. The
  // codes tried: for each pattern the colours whose blurred drawing brings the cell's mean
  // nearest to the image's, and the empty cell.
  bool Improve(int column, int row, Neighbourhoods& near) {
    const std::size_t cell = Cell(column, row);
    const Choice now = choices_[cell];
    // The cell's mean on each scale: of the image, and of the drawing without the cell.
    std::array<Vec3, kScales.size()> image_mean{};
    std::array<Vec3, kScales.size()> rest_mean{};
    for (std::size_t s = 0; s < scales_.size(); ++s) {
      const Scale& scale = scales_[s];
      if (scale.band) continue;
      const int own_width = kCellWidth / scale.setting.step;
      const int own_height = cell_height_ / scale.setting.step;
      const float share = 1.0F / static_cast<float>(own_width * own_height);
      Vec3 drawn;
      Vec3 image;
      for (int py = 0; py < own_height; ++py) {
        for (int px = 0; px < own_width; ++px) {
          const auto at = static_cast<std::size_t>((row * own_height + py) * scale.grid_width +
                                                   column * own_width + px);
          drawn = drawn + scale.drawing[at] * share;
          image = image + scale.image[at] * share;
        }
      }
      image_mean[s] = image;
      rest_mean[s] = drawn - now.cones * scale.own_share[static_cast<std::size_t>(now.pattern)];
    }
    float best = -1e-9F;
    Choice best_choice = now;
    picture::CellCode best_code = codes_[cell];
    for (std::size_t s = 0; s < scales_.size(); ++s) Gather(scales_[s], column, row, now, near[s]);
    const auto consider = [&](picture::CellCode code, const Choice& choice) {
      if (code == codes_[cell]) return;
      float change = 0;
      for (std::size_t s = 0; s < scales_.size(); ++s)
        change += ChangeOf(scales_[s], near[s], choice);
      if (change < best) {
        best = change;
        best_choice = choice;
        best_code = code;
      }
    };
    consider(0, Choice{});
    for (int pattern = 1; pattern <= picture::kPatterns; ++pattern) {
      // The colours whose drawing brings the cell's mean nearest (on the scales of the tones), the
      // kColoursTried nearest tried.
      std::array<int, kColoursTried> colours{};
      std::array<float, kColoursTried> nearest{};
      nearest.fill(std::numeric_limits<float>::max());
      for (int colour = 1; colour < 16; ++colour) {
        const Vec3& cones = vga_[static_cast<std::size_t>(colour)];
        float distance = 0;
        for (std::size_t s = 0; s < scales_.size(); ++s) {
          if (scales_[s].band) continue;
          distance +=
              Distance(LabOfCones(rest_mean[s] +
                                  cones * scales_[s].own_share[static_cast<std::size_t>(pattern)]),
                       image_mean[s]);
        }
        for (std::size_t at = 0; at < kColoursTried; ++at) {
          if (distance >= nearest[at]) continue;
          for (std::size_t later = kColoursTried - 1; later > at; --later) {
            nearest[later] = nearest[later - 1];
            colours[later] = colours[later - 1];
          }
          nearest[at] = distance;
          colours[at] = colour;
          break;
        }
      }
      for (const int colour : colours) {
        consider(picture::EncodeCell(pattern, colour),
                 Choice{pattern, vga_[static_cast<std::size_t>(colour)]});
      }
    }
    if (best_code == codes_[cell]) return false;
    for (Scale& scale : scales_) AddCell(scale, column, row, -1);
    codes_[cell] = best_code;
    choices_[cell] = best_choice;
    for (Scale& scale : scales_) {
      AddCell(scale, column, row, 1);
      ForPatch(scale, column, row, scale.patch_reach,
               [&](std::size_t at, std::size_t) { scale.error[at] = PointError(scale, at); });
    }
    return true;
  }

  WorkThreads* helpers_;
  int columns_;
  int rows_;
  int cell_height_;
  int width_;
  int height_;
  std::span<const LinearColour> pixels_;
  const CellGlyphs& glyphs_;
  std::array<std::vector<float>, picture::kPatterns + 1> masks_;
  std::array<Vec3, 16> vga_{};
  std::array<Vec3, 16> vga_linear_{};
  std::vector<picture::CellCode> codes_;
  std::vector<Choice> choices_;
  std::vector<bool> kept_;
  std::vector<std::atomic<std::uint8_t>> unsettled_;
  std::array<Scale, kScales.size()> scales_;
};

}  // namespace

std::vector<picture::CellCode> MatchByEye(std::span<const LinearColour> pixels, int columns,
                                          int rows, const CellGlyphs& glyphs,
                                          std::span<const int> fixed, WorkThreads* helpers) {
  if (columns <= 0 || rows <= 0) return {};
  // Every cell kept (the converter's own art read back): nothing to look at.
  const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  if (fixed.size() >= cells &&
      std::none_of(fixed.begin(), fixed.begin() + static_cast<std::ptrdiff_t>(cells),
                   [](int code) { return code == kFreeCell; })) {
    return {fixed.begin(), fixed.begin() + static_cast<std::ptrdiff_t>(cells)};
  }
  return EyeMatcher(pixels, columns, rows, glyphs, fixed, helpers).Match();
}

double EyeError(std::span<const LinearColour> pixels, std::span<const picture::CellCode> codes,
                int columns, int rows, const CellGlyphs& glyphs) {
  if (columns <= 0 || rows <= 0) return 0;
  const std::vector<int> fixed(codes.begin(), codes.end());
  return EyeMatcher(pixels, columns, rows, glyphs, fixed, nullptr).Error();
}

}  // namespace converter
