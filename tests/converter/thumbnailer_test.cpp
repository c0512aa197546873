// The thumbnailer entry run as a desktop's thumbnail service runs it: %s, %i and %o filled in,
// the output a temporary file that exists already and is held open; the PNG it leaves, by name
// and through that descriptor, fits the size asked for and shows the picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "console/pc_colours.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::DecodePng;
using converter_test::Image;
using converter_test::ReadFile;

// The value of `key` in the [Thumbnailer Entry] group; empty when missing.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (line.starts_with('[')) in_group = line == "[Thumbnailer Entry]";
    if (in_group && line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// The Exec line's words with the field codes replaced, each filling a whole argument as the
// services pass them (no shell between); the entry's quoting is not needed by ours.
std::vector<std::string> Expanded(const std::string& exec, int size, const std::string& input,
                                  const std::string& output) {
  std::vector<std::string> arguments;
  std::istringstream words(exec);
  std::string word;
  while (words >> word) {
    if (word == "%s") word = std::to_string(size);
    if (word == "%i") word = input;
    if (word == "%o") word = output;
    EXPECT_EQ(word.find('%'), std::string::npos) << "a field code left: " << word;
    arguments.push_back(word);
  }
  return arguments;
}

class Thumbnailer : public converter_test::ConverterTest {
 protected:
  // Runs the entry for `picture` at `size` and gives the image it wrote.
  Image Thumbnail(const std::filesystem::path& picture, int size) {
    const auto entry = ReadFile(ZK_DESKTOP_DIR "/zellkram.thumbnailer");
    EXPECT_TRUE(entry.has_value());
    EXPECT_EQ(EntryValue(*entry, "MimeType"), "image/x-zellkram;");
    EXPECT_EQ(EntryValue(*entry, "TryExec"), "Zellwandel");
    // The services make the output a fresh temporary file and then read it.
    // Some (tumbler) keep it open from before the run and read the image through that
    // descriptor; others read it by its name.
    const std::filesystem::path output = dir_ / "tmp-thumbnail-XXXXXX.png";
    converter_test::WriteFile(output, "");
    const int opened = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(opened, 0);
    std::vector<std::string> arguments =
        Expanded(EntryValue(*entry, "Exec"), size, picture.string(), output.string());
    EXPECT_EQ(arguments.front(), "Zellwandel");
    arguments.front() = ZK_CONVERTER_BINARY;
    const auto result = converter_test::RunProgram(arguments, dir_);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string through_descriptor;
    char piece[65536];
    for (ssize_t got = 0; (got = ::read(opened, piece, sizeof piece)) > 0;) {
      through_descriptor.append(piece, static_cast<std::size_t>(got));
    }
    ::close(opened);
    const std::string by_name = ReadFile(output).value_or("");
    EXPECT_TRUE(through_descriptor == by_name) << "the descriptor opened before shows the image";
    const auto image = DecodePng(by_name);
    EXPECT_TRUE(image.has_value());
    return image.value_or(Image{});
  }
};

// A picture whose whole canvas is one white full block, in a folder with a blank in its name.
TEST_F(Thumbnailer, FitsTheSizeAskedForAndShowsThePicture) {
  std::filesystem::create_directories(dir_ / "Meine Bilder");
  const std::filesystem::path picture = dir_ / "Meine Bilder" / "-weiß.zkr";
  converter_test::WriteFile(picture, converter_test::PictureOf(25, [](int c, int r) {
                              return converter_test::InCanvas(c, r, 25) ? 35 : 0;
                            }));
  const struct {
    int size;
    int width;
    int height;
  } cases[] = {{128, 128, 80}, {256, 256, 160}, {512, 512, 320}, {1024, 640, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Image image = Thumbnail(picture, c.size);
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    // The canvas is rows 2 to 24 and columns 1 to 79 of 80 x 25 cells: white; the status row
    // above it, the menu row below it and column 80 black.
    const auto x_of = [&](double cell_x) { return static_cast<int>(cell_x * c.width / 80); };
    const auto y_of = [&](double cell_y) { return static_cast<int>(cell_y * c.height / 25); };
    EXPECT_EQ(image.At(x_of(40), y_of(12)), console::VgaColour(15));
    EXPECT_EQ(image.At(x_of(0.5), y_of(1.5)), console::VgaColour(15));
    EXPECT_EQ(image.At(x_of(78.5), y_of(23.5)), console::VgaColour(15));
    EXPECT_EQ(image.At(x_of(40), y_of(0.5)), 0u);
    EXPECT_EQ(image.At(x_of(40), y_of(24.5)), 0u);
    EXPECT_EQ(image.At(x_of(79.5), y_of(12)), 0u);
  }
}

// The sample picture at 128 pixels: each pixel is the light of a 5 x 5 block of the full image.
TEST_F(Thumbnailer, SampleAt128IsTheFullImageAveragedInBlocks) {
  const std::filesystem::path picture = ZK_DOC_DIR "/BERGHAUS.ZKR";
  const Image thumbnail = Thumbnail(picture, 128);
  ASSERT_EQ(thumbnail.width, 128);
  ASSERT_EQ(thumbnail.height, 80);
  const auto full = DecodePng(ReadFile(ZK_DOC_DIR "/BERGHAUS.png").value_or(""));
  ASSERT_TRUE(full.has_value());
  ASSERT_EQ(full->width, 640);
  const auto linear = [](std::uint32_t component) {
    const double c = static_cast<double>(component) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const auto srgb = [](double l) {
    const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return static_cast<std::uint32_t>(std::lround(c * 255));
  };
  int differing = 0;
  for (int oy = 0; oy < 80; ++oy) {
    for (int ox = 0; ox < 128; ++ox) {
      double sum[3] = {0, 0, 0};
      for (int y = oy * 5; y < oy * 5 + 5; ++y) {
        for (int x = ox * 5; x < ox * 5 + 5; ++x) {
          for (int channel = 0; channel < 3; ++channel) {
            sum[channel] += linear((full->At(x, y) >> (16 - 8 * channel)) & 0xFF);
          }
        }
      }
      const std::uint32_t want =
          srgb(sum[0] / 25) << 16 | srgb(sum[1] / 25) << 8 | srgb(sum[2] / 25);
      if (thumbnail.At(ox, oy) != want) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
