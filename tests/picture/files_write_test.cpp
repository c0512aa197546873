// Picture files: saving, and what a failed save leaves on disk.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "picture/testing/saves.h"
#include "tests/picture/file_fixture.h"

namespace picture::testing {
namespace {

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool IsSymlink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Saves in a child process whose files may grow to `limit` bytes; the halt number, or 0.
// SIGXFSZ keeps its default action, which would kill the child: saving must turn the limit
// into a failed write, and afterwards the signal must have its default action again.
int SaveUnderFileSizeLimit(const std::string& name, const Bytes& grid, rlim_t limit,
                           bool as_nobody = false,
                           NewFile new_file = NewFile::kUnnamedWhereOffered) {
  return RunInChild(
      [&] {
        const struct rlimit cap { limit, limit };
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) return 252;
        const int number =
            HaltNumberOf([&] { WritePictureFileWith(new_file, name, grid.data(), grid.size()); });
        struct sigaction action {};
        ::sigaction(SIGXFSZ, nullptr, &action);
        return action.sa_handler == SIG_DFL ? number : 253;
      },
      as_nobody);
}

class FilesWrite : public FileTest {};

TEST_F(FilesWrite, NewFileHoldsTheGridWithTheUsualPermissions) {
  for (const std::size_t size : {std::size_t{2000}, std::size_t{4000}}) {
    SCOPED_TRACE(size);
    const Bytes grid = Pattern(size, 11);
    WritePictureFile("N.ZKR", grid.data(), grid.size());
    EXPECT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(ReadBytes("N.ZKR"), grid);
    EXPECT_EQ(QueryFileSize("N.ZKR"), size);
    EXPECT_EQ(ModeOf("N.ZKR"), 0666 & ~CurrentUmask());
    EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"N.ZKR"});
    ASSERT_EQ(::unlink("N.ZKR"), 0);
  }
}

TEST_F(FilesWrite, ReplacedFileKeepsItsPermissionBits) {
  for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0604}, mode_t{0666}, mode_t{0700}}) {
    SCOPED_TRACE(mode);
    WriteFile("OLD.ZKR", Pattern(4000, 1));
    ASSERT_EQ(::chmod("OLD.ZKR", mode), 0);
    const Bytes grid = Pattern(2000, 2);
    WritePictureFile("OLD.ZKR", grid.data(), grid.size());
    EXPECT_EQ(ReadBytes("OLD.ZKR"), grid) << "the longer old file is replaced whole";
    EXPECT_EQ(ModeOf("OLD.ZKR"), mode);
    EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"OLD.ZKR"});
  }
}

TEST_F(FilesWrite, SymbolicLinkStaysAndItsFileIsReplaced) {
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  WriteFile("sub/real.ZKR", Pattern(2000, 1));
  ASSERT_EQ(::symlink("sub/real.ZKR", "L.ZKR"), 0);
  ASSERT_EQ(::symlink("L.ZKR", "LL.ZKR"), 0);
  ASSERT_EQ(::symlink("fresh.ZKR", "sub/D.ZKR"), 0);
  const Bytes first = Pattern(2000, 2);
  const Bytes second = Pattern(2000, 3);
  const Bytes third = Pattern(4000, 4);

  WritePictureFile("L.ZKR", first.data(), first.size());
  EXPECT_TRUE(IsSymlink("L.ZKR"));
  EXPECT_EQ(ReadBytes("sub/real.ZKR"), first);

  WritePictureFile("LL.ZKR", second.data(), second.size());
  EXPECT_TRUE(IsSymlink("LL.ZKR"));
  EXPECT_TRUE(IsSymlink("L.ZKR"));
  EXPECT_EQ(ReadBytes("sub/real.ZKR"), second);

  WritePictureFile("sub/D.ZKR", third.data(), third.size());  // dangling: creates its file
  EXPECT_TRUE(IsSymlink("sub/D.ZKR"));
  EXPECT_EQ(ReadBytes("sub/fresh.ZKR"), third);

  EXPECT_EQ(EntriesOf("."), (std::vector<std::string>{"L.ZKR", "LL.ZKR", "sub"}));
  EXPECT_EQ(EntriesOf("sub"), (std::vector<std::string>{"D.ZKR", "fresh.ZKR", "real.ZKR"}));
}

TEST_F(FilesWrite, ReadOnlyFileIsRefusedAndKept) {
  const Bytes old = Pattern(2000, 1);
  WriteFile("RO.ZKR", old);
  ASSERT_EQ(::chmod("RO.ZKR", 0444), 0);
  OpenDirectoryToAll();  // the directory may be written: only the file's own bits refuse
  const Bytes grid = Pattern(2000, 2);
  // Root may write any file, so the save runs as the user nobody when the test runs as root.
  const int number = RunInChild(
      [&] {
        const auto halt = HaltOf([&] { WritePictureFile("RO.ZKR", grid.data(), grid.size()); });
        if (!halt) return 0;
        return halt->report == RuntimeErrorReport(halt->number, 0x0001, 0x0040) ? halt->number
                                                                                : 254;
      },
      ::geteuid() == 0);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(ReadBytes("RO.ZKR"), old);
  EXPECT_EQ(ModeOf("RO.ZKR"), 0444u);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"RO.ZKR"});
}

TEST_F(FilesWrite, WritableFileInLockedDirectoryIsOverwrittenInPlace) {
  WriteFile("W.ZKR", Pattern(4000, 1));
  ASSERT_EQ(::chmod("W.ZKR", 0666), 0);
  OpenDirectoryToAll(0555);
  const Bytes grid = Pattern(2000, 2);
  const bool as_nobody = ::geteuid() == 0;
  EXPECT_EQ(RunInChild(
                [&] {
                  return HaltNumberOf([&] { WritePictureFile("W.ZKR", grid.data(), grid.size()); });
                },
                as_nobody),
            0);
  EXPECT_EQ(ReadBytes("W.ZKR"), grid);
  EXPECT_EQ(ModeOf("W.ZKR"), 0666u);
  EXPECT_EQ(
      RunInChild(
          [&] {
            return HaltNumberOf([&] { WritePictureFile("NEW.ZKR", grid.data(), grid.size()); });
          },
          as_nobody),
      5)
      << "a new file needs a writable directory";
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"W.ZKR"});
}

// With an unnamed temporary file and with a named one, which the failed save must remove itself
// before it ends (a later save takes such a file away only once its writer has gone).
TEST_F(FilesWrite, FullDiskLeavesTheOldFileAndNoTemporary) {
  const Bytes old = Pattern(2000, 1);
  WriteFile("OLD.ZKR", old);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    const NewFile new_file = unnamed ? NewFile::kUnnamedWhereOffered : NewFile::kNamed;
    EXPECT_EQ(SaveUnderFileSizeLimit("OLD.ZKR", Pattern(4000, 2), 3000, false, new_file), 101);
    EXPECT_EQ(ReadBytes("OLD.ZKR"), old);
    EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"OLD.ZKR"});
    EXPECT_EQ(SaveUnderFileSizeLimit("NEW.ZKR", Pattern(2000, 2), 1000, false, new_file), 101);
    EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"OLD.ZKR"});
  }
}

TEST_F(FilesWrite, FullDiskInPlacePutsTheOldBytesBack) {
  const Bytes old = Pattern(2000, 1);
  WriteFile("W.ZKR", old);
  ASSERT_EQ(::chmod("W.ZKR", 0666), 0);
  OpenDirectoryToAll(0555);
  EXPECT_EQ(SaveUnderFileSizeLimit("W.ZKR", Pattern(4000, 2), 3000, ::geteuid() == 0), 101);
  EXPECT_EQ(ReadBytes("W.ZKR"), old);
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"W.ZKR"});
}

TEST_F(FilesWrite, RefusedNamesReportTheirNumberAndKeepTheDisk) {
  WriteFile("FILE", Pattern(1));
  ASSERT_EQ(::mkdir("D.ZKR", 0755), 0);
  ASSERT_EQ(::mkfifo("F.ZKR", 0644), 0);
  struct Case {
    std::string name;
    int number;
  };
  const Case cases[] = {
      {"nodir/X.ZKR", 3}, {"FILE/X.ZKR", 3}, {std::string(300, 'N') + ".ZKR", 3},
      {"D.ZKR", 5},       {"F.ZKR", 5},
  };
  const Bytes grid = Pattern(2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const auto halt = HaltOf([&] { WritePictureFile(c.name, grid.data(), grid.size()); });
    ASSERT_TRUE(halt);
    EXPECT_EQ(halt->number, c.number);
    EXPECT_EQ(halt->report, RuntimeErrorReport(c.number, 0x0001, 0x0040));
    EXPECT_FALSE(HaltOf([] { HaltOnIoError(); })) << "nothing stays pending after the halt";
  }
  EXPECT_EQ(EntriesOf("."), (std::vector<std::string>{"D.ZKR", "F.ZKR", "FILE"}));
  EXPECT_TRUE(EntriesOf("D.ZKR").empty());
}

TEST_F(FilesWrite, CodePage437NameIsUtf8OnDisk) {
  const std::string name = PictureFileName("B\x8eR");  // BÄR in code page 437
  const Bytes grid = Pattern(2000, 6);
  WritePictureFile(name, grid.data(), grid.size());
  EXPECT_EQ(EntriesOf("."), std::vector<std::string>{"B\xc3\x84R.ZKR"});
  EXPECT_EQ(ReadBytes("B\xc3\x84R.ZKR"), grid);
  Bytes back(2000);
  ReadPictureFile(name, back.data(), back.size());
  EXPECT_EQ(back, grid);
}

TEST_F(FilesWrite, NamesAreUsedAsFormed) {
  const Bytes grid = Pattern(2000);
  WritePictureFile(PictureFileName("BILD.ZKR"), grid.data(), grid.size());
  WritePictureFile(PictureFileName(std::string(85, 'L')), grid.data(), grid.size());
  WritePictureFile(PictureFileName("klein"), grid.data(), grid.size());
  EXPECT_EQ(EntriesOf("."),
            (std::vector<std::string>{"BILD.ZKR.ZKR", std::string(79, 'L'), "klein.ZKR"}));
}

}  // namespace
}  // namespace picture::testing
