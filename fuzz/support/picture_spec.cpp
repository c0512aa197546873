#include "fuzz/support/picture_spec.h"

#include <algorithm>

namespace fuzz {

namespace {

std::uint8_t TakeByte(std::string_view& data) {
  if (data.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(data.front());
  data.remove_prefix(1);
  return byte;
}

}  // namespace

std::vector<PictureSpec> TakePictureSpecs(std::string_view& data, std::size_t most) {
  std::vector<PictureSpec> specs(TakeByte(data) % (most + 1));
  for (PictureSpec& spec : specs) {
    const std::uint8_t form = TakeByte(data);
    spec.size = kPictureSizes[form & 7];
    spec.codes.resize(((form >> 3) & 3) + 1u);
    for (std::uint8_t& code : spec.codes) code = TakeByte(data);
    spec.layout = static_cast<std::uint8_t>(form >> 5);
    spec.seed = TakeByte(data);
  }
  return specs;
}

// Runs of `seed + 1` cells of one code, the codes in turn; the layout shifts the runs from
// column to column (a 25-row column, as the files of both layouts are read that way too).
std::string PictureBytes(const PictureSpec& spec) {
  std::string bytes(spec.size, '\0');
  const std::size_t run = spec.seed + 1u;
  for (std::size_t i = 0; i < spec.size; ++i) {
    const std::size_t shifted = i / run + (i / 25) * spec.layout;
    bytes[i] = static_cast<char>(spec.codes[shifted % spec.codes.size()]);
  }
  return bytes;
}

std::string DescribePictures(const std::vector<PictureSpec>& specs, std::size_t most) {
  std::string out(1, static_cast<char>(std::min(specs.size(), most)));
  for (std::size_t i = 0; i < specs.size() && i < most; ++i) {
    const PictureSpec& spec = specs[i];
    const auto size = static_cast<std::size_t>(
        std::find(kPictureSizes.begin(), kPictureSizes.end(), spec.size) - kPictureSizes.begin());
    const std::size_t codes = std::clamp<std::size_t>(spec.codes.size(), 1, 4);
    out += static_cast<char>((size & 7) | ((codes - 1) << 3) | ((spec.layout & 7u) << 5));
    for (std::size_t c = 0; c < codes; ++c) {
      out += static_cast<char>(c < spec.codes.size() ? spec.codes[c] : 0);
    }
    out += static_cast<char>(spec.seed);
  }
  return out;
}

}  // namespace fuzz
