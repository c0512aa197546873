// The web page in a real browser: headless Chromium renders it, and its screenshot shows every
// cell exactly as the PNG image does. Skipped where Chromium is not installed (ZK_CHROMIUM may
// name it); CI installs it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "converter/canvas/canvas.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::ChildOptions;
using converter_test::Image;

// The browser: ZK_CHROMIUM, else chromium or chromium-browser on the PATH.
std::optional<std::string> FindChromium() {
  if (const char* set = std::getenv("ZK_CHROMIUM"); set != nullptr && *set != '\0') return set;
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::filesystem::path candidate = std::filesystem::path(directory) / name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return std::nullopt;
}

// Whether this process may make a user namespace, which Chromium's sandbox needs: not as a
// user in a chroot, nor where the system forbids unprivileged user namespaces.
bool UserNamespacesWork() {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Counts the cells whose pixels agree everywhere; reports the first cell that differs.
int MatchingCells(const Image& shot, const Image& png, int rows, int height) {
  int matching = 0;
  bool reported = false;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 80; ++c) {
      bool same = true;
      for (int y = 0; y < height && same; ++y) {
        for (int x = 0; x < 8 && same; ++x) {
          const int px = (c - 1) * 8 + x;
          const int py = (r - 1) * height + y;
          same = shot.At(px, py) == png.At(px, py);
          if (!same && !reported) {
            ADD_FAILURE() << "cell " << c << "," << r << " pixel " << x << "," << y << ": "
                          << std::hex << shot.At(px, py) << " in the browser, " << png.At(px, py)
                          << " in the PNG";
            reported = true;
          }
        }
      }
      matching += same ? 1 : 0;
    }
  }
  return matching;
}

// Renders a page in headless Chromium at 640 x 400 and reads the screenshot back; fails the
// test with Chromium's own words when it made none. Only as root, where Chromium refuses to
// start with its sandbox, is the sandbox turned off; a user keeps it, so where the system lets
// no user namespace be made (a user in a chroot) the test fails and says why.
std::optional<Image> Screenshot(const std::string& chromium, const std::filesystem::path& page,
                                const std::filesystem::path& directory,
                                const std::vector<std::string>& flags) {
  std::vector<std::string> argv = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (directory / "profile").string(),
                                   "--force-device-scale-factor=1",
                                   "--hide-scrollbars",
                                   "--window-size=640,400",
                                   "--screenshot=" + (directory / "shot.png").string()};
  if (::geteuid() == 0) argv.emplace_back("--no-sandbox");
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.push_back("file://" + page.string());
  std::filesystem::remove_all(directory / "profile");
  ChildOptions options;
  options.env = {"HOME=" + directory.string()};
  options.timeout_seconds = 90;
  const converter_test::ProcessResult run = converter_test::RunProgram(argv, directory, options);
  const std::optional<std::string> shot = converter_test::ReadFile(directory / "shot.png");
  if (!shot.has_value()) {
    ADD_FAILURE() << chromium << " made no screenshot (exit code " << run.exit_code << ")"
                  << (UserNamespacesWork() ? ""
                                           : "; no user namespace can be made here, which "
                                             "Chromium's sandbox needs")
                  << ":\n"
                  << run.err;
    return std::nullopt;
  }
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return converter_test::DecodePng(*shot);
}

class Browser : public converter_test::ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    chromium_ = FindChromium();
  }
  bool Ready() const { return chromium_.has_value(); }

  // The page and the image of a picture, and the page's screenshot. A style given is added
  // after the page's own, as a last rule. Callers wrap it in ASSERT_NO_FATAL_FAILURE, so that a
  // missing screenshot ends the test instead of being used.
  void Render(const converter_test::Bytes& picture, const std::vector<std::string>& flags,
              const std::string& added_style = "") {
    converter_test::WriteFile(dir_ / "BILD.ZKR", picture);
    ASSERT_EQ(Convert({"-o", "bild.html", "BILD.ZKR"}).exit_code, 0);
    if (!added_style.empty()) {
      std::string page = converter_test::ReadFile(dir_ / "bild.html").value_or("");
      const std::size_t head_end = page.find("</head>");
      ASSERT_NE(head_end, std::string::npos);
      page.insert(head_end, "<style>" + added_style + "</style>\n");
      converter_test::WriteFile(dir_ / "bild.html", page);
    }
    ASSERT_EQ(Convert({"-o", "bild.png", "BILD.ZKR"}).exit_code, 0);
    shot_ = Screenshot(*chromium_, dir_ / "bild.html", dir_, flags);
    png_ = converter_test::DecodePng(converter_test::ReadFile(dir_ / "bild.png").value_or(""));
    ASSERT_TRUE(shot_.has_value()) << "no screenshot to compare";
    ASSERT_TRUE(png_.has_value()) << "the converter's PNG cannot be read";
    ASSERT_EQ(shot_->width, 640);
    ASSERT_EQ(shot_->height, 400);
  }

  std::optional<std::string> chromium_;
  std::optional<Image> shot_;
  std::optional<Image> png_;
};

struct PictureCase {
  const char* name;
  int rows;
  std::string file;  // a picture file; empty: every code in every cell
};

class BrowserPicture : public Browser, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BrowserPicture, ScreenshotShowsEveryCellAsThePngDoes) {
  if (!Ready()) GTEST_SKIP() << "chromium not installed";
  const PictureCase& c = GetParam();
  const converter_test::Bytes picture =
      c.file.empty() ? converter_test::AllCodesPicture(c.rows) : converter_test::ReadBytes(c.file);
  // A browser that prefers reduced motion shows blinking cells steadily, in their visible phase.
  ASSERT_NO_FATAL_FAILURE(Render(picture, {"--force-prefers-reduced-motion"}));
  const int matching = MatchingCells(*shot_, *png_, c.rows, c.rows == 50 ? 8 : 16);
  std::cout << "[ cells  ] matching the PNG: " << matching << " / " << 80 * c.rows << '\n';
  EXPECT_EQ(matching, 80 * c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BrowserPicture,
    ::testing::Values(PictureCase{"Sample", 25, std::string(ZK_GOLDEN_DIR) + "/KLEIN.ZKR"},
                      PictureCase{"ReadmePicture", 25, std::string(ZK_DOC_DIR) + "/BERGHAUS.ZKR"},
                      PictureCase{"AllCodes25", 25, ""}, PictureCase{"AllCodes50", 50, ""}),
    converter_test::CaseName());

// 0.7 s into the page's blink animation (the second half of the blink period) the blinking
// cells are dark and all others unchanged. The animation is held at that moment, so that a
// browser slowed down by a busy machine shows the same phase.
TEST_F(Browser, BlinkingCellsGoDarkInTheirOffPhase) {
  if (!Ready()) GTEST_SKIP() << "chromium not installed";
  const converter_test::Bytes picture =
      converter_test::ReadBytes(std::string(ZK_GOLDEN_DIR) + "/KLEIN.ZKR");
  ASSERT_NO_FATAL_FAILURE(
      Render(picture, {},
             ".b { animation-delay: -0.7s !important; animation-play-state: paused !important; }"));
  const converter::Canvas canvas(picture);
  Image expected = *png_;
  int blinking = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if ((canvas.At(c, r).attr & 0x80) == 0 || canvas.At(c, r).ch == ' ') continue;
      ++blinking;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          expected.pixels[static_cast<std::size_t>(((r - 1) * 16 + y) * 640 + (c - 1) * 8 + x)] = 0;
        }
      }
    }
  }
  EXPECT_EQ(blinking, 2);
  EXPECT_EQ(MatchingCells(*shot_, expected, 25, 16), 2000);
}

}  // namespace
