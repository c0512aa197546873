// The outputs of one small picture (a frame of every pattern, blinking cells, and codes in the
// cells that are never drawn) in each text format, from the real program, against the golden
// files beside this test. ZK_UPDATE_GOLDEN=1 writes them anew.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::ExpectGolden;

// 2024-02-29 12:00 UTC, the picture's time for the SAUCE date.
constexpr std::time_t kPictureTime = 1709208000;

struct GoldenCase {
  const char* name;
  std::vector<std::string> options;
  const char* golden;
};

class Golden : public converter_test::ConverterTest,
               public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, OutputMatchesItsGoldenFile) {
  const GoldenCase& c = GetParam();
  const auto picture = converter_test::ReadFile(std::string(ZK_GOLDEN_DIR) + "/KLEIN.ZKR");
  ASSERT_TRUE(picture.has_value());
  converter_test::WriteFile(dir_ / "KLEIN.ZKR", *picture);
  const timespec times[2] = {{kPictureTime, 0}, {kPictureTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "KLEIN.ZKR").c_str(), times, 0), 0);

  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"-o", "-", "KLEIN.ZKR"});
  converter_test::ChildOptions options;
  options.env = {"TZ=UTC"};  // the SAUCE date is the local one
  const converter_test::ProcessResult result = Convert(arguments, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  ExpectGolden(c.golden, result.out);
}

INSTANTIATE_TEST_SUITE_P(Formats, Golden,
                         ::testing::Values(GoldenCase{"AnsiArt", {"-f", "ans"}, "KLEIN.ans"},
                                           GoldenCase{"Text24Bit", {}, "KLEIN-24bit.txt"},
                                           GoldenCase{"Text256", {"-c", "256"}, "KLEIN-256.txt"},
                                           GoldenCase{"Text16", {"--colours=16"}, "KLEIN-16.txt"},
                                           GoldenCase{"Html", {"-f", "html"}, "KLEIN.html"}),
                         converter_test::CaseName());

}  // namespace
