// The SAUCE record at the end of the real program's ANSI art, field by field, so that a fault
// names the field it is in: the picture's name as title, its file's local date, the size of the
// data before the end-of-file mark, the canvas's size, the flags and the font.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/converter/converter_fixture.h"

namespace {

// 2024-02-29 23:30 UTC: already 1 March two hours east of Greenwich.
constexpr std::time_t kPictureTime = 1709249400;

std::string Little(std::uint32_t value, int bytes) {
  std::string out;
  for (int at = 0; at < bytes; ++at) out += static_cast<char>((value >> (8 * at)) & 0xFF);
  return out;
}

struct Field {
  const char* name;
  std::size_t offset;
  std::string bytes;
};

struct SauceCase {
  const char* name;
  int rows;
  const char* time_zone;
  const char* date;
  friend void PrintTo(const SauceCase& c, std::ostream* out) { *out << c.name; }
};

class SauceOfTheProgram : public converter_test::ConverterTest,
                          public ::testing::WithParamInterface<SauceCase> {};

TEST_P(SauceOfTheProgram, HoldsEachFieldAsReadersExpectIt) {
  const SauceCase& c = GetParam();
  converter_test::WriteFile(dir_ / "SONNE.ZKR", converter_test::AllCodesPicture(c.rows));
  const timespec times[2] = {{kPictureTime, 0}, {kPictureTime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "SONNE.ZKR").c_str(), times, 0), 0);
  converter_test::ChildOptions options;
  options.env = {std::string("TZ=") + c.time_zone};
  const converter_test::ProcessResult result =
      Convert({"-f", "ans", "-o", "-", "SONNE.ZKR"}, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string& art = result.out;
  ASSERT_GT(art.size(), 129u);
  const std::string record = art.substr(art.size() - 128);
  const std::size_t data_size = art.size() - 129;
  EXPECT_EQ(art[data_size], '\x1A') << "the end-of-file mark before the record";

  const std::string font = c.rows == 50 ? "IBM VGA50" : "IBM VGA";
  const std::vector<Field> fields = {
      {"ID", 0, "SAUCE"},
      {"Version", 5, "00"},
      {"Title", 7, "SONNE" + std::string(30, ' ')},
      {"Author", 42, std::string(20, ' ')},
      {"Group", 62, std::string(20, ' ')},
      {"Date", 82, c.date},
      {"FileSize", 90, Little(static_cast<std::uint32_t>(data_size), 4)},
      {"DataType (character)", 94, Little(1, 1)},
      {"FileType (ANSi)", 95, Little(1, 1)},
      {"TInfo1 (columns)", 96, Little(80, 2)},
      {"TInfo2 (rows)", 98, Little(static_cast<std::uint32_t>(c.rows), 2)},
      {"TInfo3", 100, Little(0, 2)},
      {"TInfo4", 102, Little(0, 2)},
      {"Comments", 104, Little(0, 1)},
      {"TFlags (blink, 8-pixel letters, legacy aspect)", 105, Little(0x0A, 1)},
      {"TInfoS (font)", 106, font + std::string(22 - font.size(), '\0')},
  };
  std::size_t covered = 0;
  for (const Field& field : fields) {
    EXPECT_EQ(field.offset, covered) << field.name << " follows the field before it";
    EXPECT_EQ(record.substr(field.offset, field.bytes.size()), field.bytes) << field.name;
    covered = field.offset + field.bytes.size();
  }
  EXPECT_EQ(covered, record.size()) << "the fields fill the record";
}

INSTANTIATE_TEST_SUITE_P(Layouts, SauceOfTheProgram,
                         ::testing::Values(SauceCase{"Rows25Utc", 25, "UTC", "20240229"},
                                           SauceCase{"Rows50Utc", 50, "UTC", "20240229"},
                                           SauceCase{"Rows25TwoHoursEast", 25, "UTC-2", "20240301"},
                                           SauceCase{"Rows50FiveHoursWest", 50, "UTC+5",
                                                     "20240229"}),
                         zktest::PrintedName());

}  // namespace
