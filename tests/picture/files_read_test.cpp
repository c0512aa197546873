// Picture files: names, the existence test, the size query, reading, and the failure report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "tests/picture/file_fixture.h"

namespace picture::testing {
namespace {

// The extension is added even to an empty name or one that already has it, and the cut comes
// afterwards. 75 + 4 = 79 characters just fit, 76 + 4 = 80 lose the final R, and a name of 79 or
// more keeps nothing of the extension.
TEST(PictureFileName, AppendsTheExtensionAndCutsAtTheMaximum) {
  const std::string a75(75, 'A');
  const std::string a76(76, 'A');
  const std::string a79(79, 'A');
  const std::string a85(85, 'A');
  struct Case {
    std::string name;
    std::string file_name;
  };
  const Case cases[] = {
      {"BILD", "BILD.ZKR"}, {"BILD.ZKR", "BILD.ZKR.ZKR"}, {"bild", "bild.ZKR"}, {"", ".ZKR"},
      {a75, a75 + ".ZKR"},  {a76, a76 + ".ZK"},           {a79, a79},           {a85, a79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureFileName(c.name), c.file_name) << c.name;
    EXPECT_LE(PictureFileName(c.name).size(), kMaxFileName);
  }
}

// ASCII bytes and the slash pass unchanged, while a byte above 127 becomes its two-byte UTF-8
// form. The result can therefore be longer than the name that went in.
TEST(DiskName, IsTheUtf8FormOfTheCodePage437Name) {
  EXPECT_EQ(DiskName("B\x8eR.ZKR"), "B\xc3\x84R.ZKR");                  // Ä
  EXPECT_EQ(DiskName("gr\x81n/\xe1.ZKR"), "gr\xc3\xbcn/\xc3\x9f.ZKR");  // ü, ß
  EXPECT_EQ(DiskName("plain/Name.ZKR"), "plain/Name.ZKR");
  // The literal is split because B is a hexadecimal digit: written in one piece, the escape would
  // run on as \xffB.
  EXPECT_EQ(DiskName("A\xff"
                     "B.ZKR"),
            "A\xc2\xa0"
            "B.ZKR");  // 255 is the no-break space
}

// The number has three decimal digits, the address two groups of four upper-case hexadecimal
// digits. Just the low eight bits of the number count: 300 - 256 = 44 is printed as 044.
TEST(RuntimeErrorReport, HasTheFixedForm) {
  struct Case {
    int number;
    std::uint16_t segment;
    std::uint16_t offset;
    std::string report;
  };
  const Case cases[] = {
      {100, 0x0001, 0x0034, "Runtime error 100 at 0001:0034.\r\n"},
      {2, 0xABCD, 0x00EF, "Runtime error 002 at ABCD:00EF.\r\n"},
      {5, 0x0000, 0xFFFF, "Runtime error 005 at 0000:FFFF.\r\n"},
      {300, 0x0001, 0x0040, "Runtime error 044 at 0001:0040.\r\n"},
      {255, 0x1234, 0x5678, "Runtime error 255 at 1234:5678.\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RuntimeErrorReport(c.number, c.segment, c.offset), c.report);
  }
}

TEST(HaltOnIoError, EndsOnlyAfterAFailedStepWithTheLowEightBits) {
  // Takes away a result that an earlier test may have left, so that the first check starts with
  // nothing pending.
  TakeIoResult();
  EXPECT_FALSE(HaltOf([] { HaltOnIoError(); }));
  // The address recorded here, not the place of the later HaltOnIoError call, is what the report
  // has to show.
  RecordIoResult(300, 0x0002, 0x0010);
  const auto halt = HaltOf([] { HaltOnIoError(); });
  ASSERT_TRUE(halt);
  EXPECT_EQ(halt->number, 44);
  EXPECT_EQ(halt->report, "Runtime error 044 at 0002:0010.\r\n");
  EXPECT_FALSE(HaltOf([] { HaltOnIoError(); })) << "a halt leaves nothing pending";
  RecordIoResult(5, 1, 2);
  RecordIoResult(0, 1, 4);
  EXPECT_FALSE(HaltOf([] { HaltOnIoError(); })) << "a later successful step clears the failure";
}

// ENOENT is absent from the table because its number depends on what is on disk; the next test
// covers it. EINVAL, EBADF and EAGAIN have no group of their own and share 162.
TEST(ErrorNumberOf, MapsErrnoValues) {
  struct Case {
    int errno_value;
    int number;
  };
  const Case cases[] = {
      {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},  {ENFILE, 4},   {EACCES, 5},
      {EPERM, 5},   {EROFS, 5},        {EISDIR, 5},   {ETXTBSY, 5}, {ENOSPC, 101}, {EDQUOT, 101},
      {EFBIG, 101}, {EIO, 30},         {EINVAL, 162}, {EBADF, 162}, {EAGAIN, 162},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberOf(c.errno_value, "X.ZKR"), c.number) << "errno " << c.errno_value;
    // A number of 256 or more would be changed by the cut to eight bits in the report.
    EXPECT_LT(ErrorNumberOf(c.errno_value, "X.ZKR"), 256);
  }
}

class FilesRead : public FileTest {};

// The system gives ENOENT for a missing file and for a missing directory alike, so the name is
// passed along and its directory part decides: "nodir/X.ZKR" gives 3, but "sub/X.ZKR" gives 2 once
// "sub" is there.
TEST_F(FilesRead, MissingFileIsTwoAndMissingDirectoryThree) {
  EXPECT_EQ(ErrorNumberOf(ENOENT, "X.ZKR"), 2);
  EXPECT_EQ(ErrorNumberOf(ENOENT, "nodir/X.ZKR"), 3);
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  EXPECT_EQ(ErrorNumberOf(ENOENT, "sub/X.ZKR"), 2);
  // Before the only slash stands an empty string, which has to be taken as the root directory and
  // not as a missing one.
  EXPECT_EQ(ErrorNumberOf(ENOENT, "/X-missing-here.ZKR"), 2);
}

// QueryFileSize and both reads over files of every interesting size.
TEST_F(FilesRead, SizesAndReadsByFileLength) {
  // One byte below, at and above both record lengths, and the empty file. 67536 is 65536 + 2000,
  // so a size held in 16 bits would pass for 2000.
  const std::size_t sizes[] = {0, 1999, 2000, 2001, 3999, 4000, 4001, 67536};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
    const Bytes content = Pattern(size, 3);
    WriteFile("P.ZKR", content);
    EXPECT_EQ(QueryFileSize("P.ZKR"), size);
    for (const std::size_t record : {std::size_t{2000}, std::size_t{4000}}) {
      // The filler makes it visible when a failed read has touched the buffer.
      Bytes grid(record, 0xAA);
      const int number = HaltNumberOf([&] { ReadPictureFile("P.ZKR", grid.data(), record); });
      // A longer file is no error: with 2001 bytes and a record of 2000, the first 2000 are read
      // and the last is ignored. With 1999 bytes the read fails.
      if (size >= record) {
        EXPECT_EQ(number, 0);
        EXPECT_EQ(grid, Bytes(content.begin(), content.begin() + static_cast<long>(record)));
      } else {
        EXPECT_EQ(number, 100);
        EXPECT_EQ(grid, Bytes(record, 0xAA)) << "a failed read leaves the grid as it was";
      }
    }
  }
}

// Offset 0034 belongs to the read itself. A failed open is reported at 0030, so the report tells
// the two steps of ReadPictureFile apart.
TEST_F(FilesRead, ShortReadReportsItsStep) {
  WriteFile("S.ZKR", Pattern(10));
  std::array<std::uint8_t, 2000> grid{};
  const auto halt = HaltOf([&] { ReadPictureFile("S.ZKR", grid.data(), grid.size()); });
  ASSERT_TRUE(halt);
  EXPECT_EQ(halt->number, 100);
  EXPECT_EQ(halt->report, "Runtime error 100 at 0001:0034.\r\n");
}

// The read must go by the bytes it really gets, since a size asked for earlier may be out of date.
// The 1000 bytes that are still there must not reach the grid either.
TEST_F(FilesRead, FileThatShrinksAfterTheSizeQueryFailsTheRead) {
  WriteFile("S.ZKR", Pattern(2000));
  ASSERT_EQ(QueryFileSize("S.ZKR"), 2000u);
  ASSERT_EQ(::truncate("S.ZKR", 1000), 0);
  Bytes grid(2000, 0x55);
  EXPECT_EQ(HaltNumberOf([&] { ReadPictureFile("S.ZKR", grid.data(), grid.size()); }), 100);
  EXPECT_EQ(grid, Bytes(2000, 0x55));
}

// Cut to 32 bits, the size 2^32 + 2000 would look like a proper picture of 2000 bytes. The query
// gives the largest 32-bit value instead.
TEST_F(FilesRead, SizeBeyondThirtyTwoBitsIsNotCut) {
  const int fd = ::open("H.ZKR", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Growing the file by ftruncate writes no data, so the 4 GiB take up hardly any space where
  // sparse files are supported.
  const bool sized = ::ftruncate(fd, (off_t{1} << 32) + 2000) == 0;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "the file system holds no sparse file of 4 GiB";
  EXPECT_EQ(QueryFileSize("H.ZKR"), 0xFFFFFFFFu);
}

TEST_F(FilesRead, FailedOpensReportTheirNumberAndStep) {
  WriteFile("FILE", Pattern(1));
  ASSERT_EQ(::mkdir("D.ZKR", 0755), 0);
  struct Case {
    std::string name;
    int number;
  };
  // "FILE/X.ZKR" uses a plain file as a directory, and the name of 304 characters is longer than
  // the usual limit of 255 for one path component. Both count as a bad path (3), while a directory
  // in place of the file counts as refused access (5).
  const Case cases[] = {
      {"X.ZKR", 2}, {"nodir/X.ZKR", 3}, {"FILE/X.ZKR", 3}, {std::string(300, 'N') + ".ZKR", 3},
      {"D.ZKR", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const auto query = HaltOf([&] { QueryFileSize(c.name); });
    ASSERT_TRUE(query);
    EXPECT_EQ(query->number, c.number);
    // The size query reports its failure at 0020 and the read at 0030, with the same number for
    // the same name.
    EXPECT_EQ(query->report, RuntimeErrorReport(c.number, 0x0001, 0x0020));
    std::array<std::uint8_t, 2000> grid{};
    const auto read = HaltOf([&] { ReadPictureFile(c.name, grid.data(), grid.size()); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->number, c.number);
    EXPECT_EQ(read->report, RuntimeErrorReport(c.number, 0x0001, 0x0030));
  }
}

// Links are followed, so "L.ZKR" exists and the dangling one does not. A directory is no file here
// although it could be opened, and "r.zkr" is false because the name is matched by case.
TEST_F(FilesRead, FileExistsByKindOfName) {
  WriteFile("R.ZKR", Pattern(2000));
  WriteFile("RO.ZKR", Pattern(2000));
  ASSERT_EQ(::chmod("RO.ZKR", 0444), 0);
  WriteFile("E.ZKR", Bytes{});
  ASSERT_EQ(::mkdir("D.ZKR", 0755), 0);
  ASSERT_EQ(::symlink("R.ZKR", "L.ZKR"), 0);
  ASSERT_EQ(::symlink("GONE.ZKR", "DANGLING.ZKR"), 0);
  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {"R.ZKR", true},    {"RO.ZKR", true},        {"E.ZKR", true},  {"L.ZKR", true},
      {"", false},        {"X.ZKR", false},        {"D.ZKR", false}, {"nodir/X.ZKR", false},
      {"R.ZKR/X", false}, {"DANGLING.ZKR", false}, {"r.zkr", false},
  };
  for (const Case& c : cases) {
    RecordIoResult(5, 0x0001, 0x0099);  // a failure left from before is cleared as well
    EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
    // The answer "no" is an ordinary result: the failed attempt behind it must not stay pending,
    // or the next HaltOnIoError would end the program for it.
    EXPECT_EQ(TakeIoResult(), 0) << c.name;
    EXPECT_FALSE(HaltOf([] { HaltOnIoError(); })) << c.name;
  }
}

TEST_F(FilesRead, NothingPendingAfterAFailedExistenceTest) {
  WriteFile("R.ZKR", Pattern(2000));
  ASSERT_FALSE(FileExists("MISSING.ZKR"));
  // The inner check runs just when QueryFileSize returns; a halt would skip it, and the outer
  // comparison with 0 catches that.
  EXPECT_EQ(HaltNumberOf([] { EXPECT_EQ(QueryFileSize("R.ZKR"), 2000u); }), 0);
}

TEST_F(FilesRead, ReadOnlyFileCanBeReadByAnyUser) {
  WriteFile("RO.ZKR", Pattern(2000, 9));
  ASSERT_EQ(::chmod("RO.ZKR", 0444), 0);
  // The child may run as another user, who needs search permission on the test directory to reach
  // the file.
  OpenDirectoryToAll(0755);
  // Permission bits do not bind root, so a run as root switches the child to an ordinary user.
  // Exit code 1 means the file was not found, 2 that its bytes differ.
  const int code = RunInChild(
      [] {
        if (!FileExists("RO.ZKR")) return 1;
        std::array<std::uint8_t, 2000> grid{};
        ReadPictureFile("RO.ZKR", grid.data(), grid.size());
        return Bytes(grid.begin(), grid.end()) == Pattern(2000, 9) ? 0 : 2;
      },
      ::geteuid() == 0);
  EXPECT_EQ(code, 0);
}

// An ordinary open of a pipe for reading waits until a writer comes. Here it has to return at
// once, and the read then meets the end of the data at 0 bytes, which is reported like a file that
// is too short. The existence test alone does not turn the pipe away.
TEST_F(FilesRead, PipeWithoutWriterNeitherHangsNorCountsAsPicture) {
  ASSERT_EQ(::mkfifo("F.ZKR", 0644), 0);
  EXPECT_TRUE(FileExists("F.ZKR"));
  std::array<std::uint8_t, 2000> grid{};
  EXPECT_EQ(HaltNumberOf([&] { ReadPictureFile("F.ZKR", grid.data(), grid.size()); }), 100);
}

TEST_F(FilesRead, CodePage437NameMeetsItsUtf8FileOnDisk) {
  WriteFile(
      "\xc3\x9c"
      "BER.ZKR",
      Pattern(2000, 5));  // ÜBER, written by the system
  const std::string name = PictureFileName(
      "\x9a"
      "BER");  // Ü in code page 437
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(QueryFileSize(name), 2000u);
  std::array<std::uint8_t, 2000> grid{};
  ReadPictureFile(name, grid.data(), grid.size());
  EXPECT_EQ(Bytes(grid.begin(), grid.end()), Pattern(2000, 5));
  // The bytes C3 and 9C are two other characters in code page 437, so the name is converted to a
  // different one on disk.
  EXPECT_FALSE(
      FileExists("\xc3\x9c"
                 "BER.ZKR"))
      << "UTF-8 bytes are not code page 437 text";
}

// "BILD.ZKR" as input means the file "BILD.ZKR.ZKR"; the existing file with the single extension
// must not be found in its place.
TEST_F(FilesRead, DoubledExtensionNamesAnotherFile) {
  WriteFile("BILD.ZKR", Pattern(2000));
  EXPECT_FALSE(FileExists(PictureFileName("BILD.ZKR")));
  WriteFile("BILD.ZKR.ZKR", Pattern(2000));
  EXPECT_TRUE(FileExists(PictureFileName("BILD.ZKR")));
}

// The 85 letters are cut to 79, which leaves no room for the extension, so the file on disk has
// none.
TEST_F(FilesRead, LongNameIsUsedUpToItsCut) {
  const std::string name(85, 'L');
  WriteFile(std::string(79, 'L'), Pattern(2000, 4));
  const std::string file_name = PictureFileName(name);
  EXPECT_TRUE(FileExists(file_name));
  std::array<std::uint8_t, 2000> grid{};
  ReadPictureFile(file_name, grid.data(), grid.size());
  EXPECT_EQ(Bytes(grid.begin(), grid.end()), Pattern(2000, 4));
}

}  // namespace
}  // namespace picture::testing

namespace picture::testing {
namespace {

// The converter's read: a plain file whole up to the limit, anything else not read but its
// status given, a failed open as its errno.
TEST_F(FileTest, ReadPlainFileReadsPlainFilesUpToTheLimit) {
  const Bytes content = Pattern(3000);
  WriteFile("P.ZKR", content);
  struct stat status {};
  // Starts with old content to show that a read replaces the vector and does not append to it.
  std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(ReadPlainFile("P.ZKR", 5000, status, bytes), 0);
  EXPECT_EQ(bytes, content);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  // Reaching the limit is no failure: the result is still 0 and the bytes are simply the first
  // 2001 of 3000.
  EXPECT_EQ(ReadPlainFile("P.ZKR", 2001, status, bytes), 0);
  EXPECT_EQ(bytes, Bytes(content.begin(), content.begin() + 2001));
  EXPECT_EQ(ReadPlainFile("P.ZKR", 1, status, bytes), 0);
  EXPECT_EQ(bytes.size(), 1u);

  WriteFile("EMPTY", Pattern(0));
  EXPECT_EQ(ReadPlainFile("EMPTY", 5000, status, bytes), 0);
  EXPECT_TRUE(bytes.empty());

  // A result of 0 does not mean that a file was read. The caller has to look at the status to tell
  // a directory or pipe from an empty file.
  ASSERT_EQ(::mkdir("DIR", 0700), 0);
  EXPECT_EQ(ReadPlainFile("DIR", 5000, status, bytes), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_TRUE(bytes.empty());
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  EXPECT_EQ(ReadPlainFile("FIFO", 5000, status, bytes), 0);  // no writer, and no wait
  EXPECT_TRUE(S_ISFIFO(status.st_mode));

  // The plain errno value comes back here, not the number that ErrorNumberOf would make of it.
  EXPECT_EQ(ReadPlainFile("MISSING", 5000, status, bytes), ENOENT);
}

}  // namespace
}  // namespace picture::testing
