// Where a run's pictures come from: directories (-r below them) and a list of NUL-separated
// names (--files0-from, - for standard input), each picture in the order the run takes it, with
// its messages in that order at any number at a time; and the compact set of files a run keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converter/run/run_files.h"
#include "tests/converter/converter_fixture.h"

namespace {

using converter_test::LinesOf;
using converter_test::ProcessResult;
using converter_test::ReadFile;

class Inputs : public converter_test::ConverterTest {
 protected:
  void Picture(const std::string& name, int rows = 25) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    converter_test::WriteFile(dir_ / name, converter_test::AllCodesPicture(rows));
  }

  // The files under a directory of the test, by path below it, sorted.
  std::vector<std::string> FilesUnder(const std::string& directory) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / directory)) {
      if (entry.is_regular_file()) {
        names.push_back(std::filesystem::relative(entry.path(), dir_ / directory).string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A directory gives its pictures, in any case of the extension, and leaves out hidden files,
// files of other formats and (without -r) the directories in it.
TEST_F(Inputs, DirectoryGivesItsPicturesAndWithRecursiveThoseBelow) {
  Picture("archiv/A.ZKR");
  Picture("archiv/b.zkr", 50);
  Picture("archiv/.versteckt.ZKR");
  Picture("archiv/.zk-save-0-C.ZKR");
  converter_test::WriteFile(dir_ / "archiv/notiz.txt", std::string("kein Bild\n"));
  Picture("archiv/unter/C.ZKR");
  Picture("archiv/unter/tief/D.ZKR");
  Picture("archiv/.verborgen/E.ZKR");
  std::filesystem::create_directories(dir_ / "archiv/leer");
  Picture("tiefer/unten/F.ZKR");
  ProcessResult result = Convert({"-f", "ans", "archiv"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(FilesUnder("archiv"),
            (std::vector<std::string>{".verborgen/E.ZKR", ".versteckt.ZKR", ".zk-save-0-C.ZKR",
                                      "A.ZKR", "A.ans", "b.ans", "b.zkr", "notiz.txt",
                                      "unter/C.ZKR", "unter/tief/D.ZKR"}));

  std::filesystem::create_directories(dir_ / "aus");
  // An empty directory below says nothing; a directory whose pictures all lie below it has
  // pictures.
  result = Convert({"-r", "-f", "png", "-o", "aus", "archiv/", "tiefer"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(FilesUnder("aus"), (std::vector<std::string>{"A.png", "b.png", "unten/F.png",
                                                         "unter/C.png", "unter/tief/D.png"}))
      << "every picture below them, in the tree below the directory of -o";
}

// With -r into a directory, the pictures below a directory named keep their places below it:
// pictures of one name in two directories both go through, the directories are made as needed,
// and one that cannot be made (a file has its name) fails only its pictures.
TEST_F(Inputs, RecursiveIntoADirectoryKeepsTheTreeBelowIt) {
  Picture("archiv/A.ZKR");
  Picture("archiv/x/S.ZKR", 25);
  Picture("archiv/y/S.ZKR", 50);
  Picture("archiv/x/tief/T.ZKR");
  Picture("archiv/block/B.ZKR");
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(dir_ / "aus");
    std::filesystem::create_directories(dir_ / "aus");
    converter_test::WriteFile(dir_ / "aus/block", std::string("kein Ordner\n"));
    const ProcessResult result = Convert({"-j", jobs, "-r", "-f", "png", "-o", "aus/", "archiv"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Zellwandel: aus/block/B.png: a part of the path is no directory\n");
    EXPECT_EQ(FilesUnder("aus"),
              (std::vector<std::string>{"A.png", "block", "x/S.png", "x/tief/T.png", "y/S.png"}));
    EXPECT_NE(ReadFile(dir_ / "aus/x/S.png"), ReadFile(dir_ / "aus/y/S.png"));
  }
}

// Each directory below -o that got a name, an output's or a directory's made by the run, is
// flushed after the last of them, as strace sees it (a flush of the whole file system after
// them counts for all): also where a batch of a single output flushes only that file.
TEST_F(Inputs, RecursiveIntoADirectoryFlushesEachDirectoryAfterItsNames) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // aus and aus/x get no output of their own, only the directories made in them.
  Picture("eins/x/tief/T.ZKR");
  Picture("zwei/y/S.ZKR", 50);
  Picture("zwei/x/tief/T.ZKR");
  const std::string top = std::filesystem::canonical(dir_).string() + "/";
  // The last quoted argument of a line: the new name of a link or directory.
  const auto last_quoted = [](const std::string& line) {
    const std::size_t end = line.rfind('"');
    const std::size_t start = end == std::string::npos ? end : line.rfind('"', end - 1);
    return start == std::string::npos ? std::string() : line.substr(start + 1, end - start - 1);
  };
  struct Case {
    const char* archive;
    const char* jobs;
    int names;
    std::vector<std::string> outputs;
  };
  const std::vector<Case> cases = {
      {"eins", "1", 1 + 2, {"x/tief/T.png"}},
      {"zwei", "1", 2 + 3, {"x/tief/T.png", "y/S.png"}},
      {"zwei", "8", 2 + 3, {"x/tief/T.png", "y/S.png"}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(std::string(one.archive) + " -j " + one.jobs);
    std::filesystem::remove_all(dir_ / "aus");
    std::filesystem::create_directories(dir_ / "aus");
    converter_test::ChildOptions untracked_leaks;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    untracked_leaks.env = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                           ":detect_leaks=0"};
    const ProcessResult result = converter_test::RunProgram(
        {"/usr/bin/strace", "-f", "-qq", "-y", "-o", "trace", "-e",
         "trace=fsync,fdatasync,syncfs,linkat,mkdir", ZK_CONVERTER_BINARY, "-j", one.jobs, "-r",
         "-f", "png", "-o", "aus/", one.archive},
        dir_, untracked_leaks);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, int> unflushed;  // directory: the names given in it since its flush
    int names = 0;
    for (const std::string& line : LinesOf(ReadFile(dir_ / "trace").value_or(""))) {
      if (line.find("linkat(") != std::string::npos || line.find("mkdir(") != std::string::npos) {
        if (line.find("= -1") != std::string::npos) continue;
        const std::string name = last_quoted(line);
        ++unflushed[top + std::filesystem::path(name).parent_path().string()];
        ++names;
      } else if (line.find("syncfs(") != std::string::npos) {
        unflushed.clear();
      } else if (const std::size_t at = line.find("fsync("); at != std::string::npos) {
        const std::size_t open = line.find('<', at);
        const std::size_t close = line.find('>', open);
        if (open != std::string::npos && close != std::string::npos) {
          unflushed.erase(line.substr(open + 1, close - open - 1));
        }
      }
    }
    EXPECT_EQ(names, one.names) << "the outputs and the directories made";
    for (const auto& [directory, count] : unflushed) {
      ADD_FAILURE() << directory << ": " << count << " names never flushed";
    }
    EXPECT_EQ(FilesUnder("aus"), one.outputs);
  }
}

// With -f zkr a directory gives the files of the formats read into pictures instead.
TEST_F(Inputs, DirectoryGivesTheOtherFormatsWhenPicturesAreWritten) {
  std::filesystem::create_directories(dir_ / "kunst");
  const converter_test::Bytes codes = converter_test::PictureOf(
      25, [](int c, int r) { return converter_test::InCanvas(c, r, 25) ? 21 + (c + r) % 15 : 0; });
  const std::string painted(codes.begin(), codes.end());
  converter_test::WriteFile(dir_ / "kunst/A.ZKR", painted);
  ASSERT_EQ(Convert({"-f", "ans", "kunst/A.ZKR"}).exit_code, 0);
  ASSERT_EQ(Convert({"-f", "png", "-o", "kunst/B.png", "kunst/A.ZKR"}).exit_code, 0);
  std::filesystem::remove(dir_ / "kunst/A.ZKR");
  const ProcessResult result = Convert({"-f", "zkr", "kunst"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(FilesUnder("kunst"), (std::vector<std::string>{"A.ZKR", "A.ans", "B.ZKR", "B.png"}));
  EXPECT_EQ(ReadFile(dir_ / "kunst/A.ZKR"), painted);
  EXPECT_EQ(ReadFile(dir_ / "kunst/B.ZKR"), painted);
}

TEST_F(Inputs, ListOfNamesFromAFileOrStandardInput) {
  Picture("eins.ZKR");
  Picture("mit Leerzeichen\nund Zeilenende.ZKR", 50);
  Picture("ordner/drei.ZKR");
  // The last name needs no NUL after it; an empty name is told in its place, by its number.
  static constexpr char kList[] =
      "eins.ZKR\0mit Leerzeichen\nund Zeilenende.ZKR\0\0fehlt.ZKR\0ordner\0eins.ZKR";
  const std::string list(kList, sizeof kList - 1);
  converter_test::WriteFile(dir_ / "liste", list);
  std::filesystem::create_directories(dir_ / "aus");
  const std::vector<std::string> expected = {
      "Zellwandel: liste:3: invalid zero-length file name",
      "Zellwandel: fehlt.ZKR: No such file or directory",
      "Zellwandel: aus/eins.txt: already written by another picture of this run; not overwritten"};
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(dir_ / "aus");
    std::filesystem::create_directories(dir_ / "aus");
    ProcessResult result = Convert({"-j", jobs, "-f", "text", "-o", "aus", "--files0-from=liste"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(LinesOf(result.err), expected);
    EXPECT_EQ(FilesUnder("aus"), (std::vector<std::string>{"drei.txt", "eins.txt",
                                                           "mit Leerzeichen\nund Zeilenende.txt"}));
  }
  converter_test::ChildOptions from_list;
  from_list.input = (dir_ / "liste").string();
  std::filesystem::remove_all(dir_ / "aus");
  std::filesystem::create_directories(dir_ / "aus");
  ProcessResult result = Convert({"-f", "text", "-o", "aus", "--files0-from=-"}, from_list);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(LinesOf(result.err).size(), 3u);
  EXPECT_EQ(LinesOf(result.err)[0], "Zellwandel: -:3: invalid zero-length file name");
  EXPECT_EQ(FilesUnder("aus").size(), 3u);

  result = Convert({"-f", "text", "-o", "aus", "--files0-from=keine"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Zellwandel: cannot open 'keine' for reading: No such file or directory\n");
}

// A picture named in the list after an earlier picture's output, by its name or through a
// link to the file there, is read as that output, at any number at a time, as one after the
// other reads it.
TEST_F(Inputs, PictureThatIsAnEarlierOutputIsReadAfterItIsWritten) {
  std::filesystem::create_directories(dir_ / "in");
  std::string list;
  for (int index = 0; index < 40; ++index) {
    const std::string name = "in/P" + std::to_string(index);
    converter_test::WriteFile(dir_ / (name + ".ZKR"),
                              converter_test::PictureOf(25, [index](int c, int r) {
                                return converter_test::InCanvas(c, r, 25) ? 21 + index % 15 : 0;
                              }));
    list += name + ".ans" + '\0';
  }
  ASSERT_EQ(Convert({"-f", "ans", "in"}).exit_code, 0);
  for (int index = 0; index < 40; ++index) {
    std::filesystem::remove(dir_ / ("in/P" + std::to_string(index) + ".ZKR"));
  }
  ASSERT_EQ(::symlink("aus/P3.ZKR", (dir_ / "link.ZKR").c_str()), 0);
  list += std::string("link.ZKR") + '\0' + "aus/P5.ZKR";
  converter_test::WriteFile(dir_ / "liste", list);
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(dir_ / "aus");
    std::filesystem::create_directories(dir_ / "aus");
    Picture("aus/P3.ZKR", 50);  // replaced by the run before the link to it is read
    const ProcessResult result =
        Convert({"-j", jobs, "-f", "zkr", "-o", "aus", "--files0-from=liste"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Zellwandel: aus/P5.ZKR: is the picture itself; not overwritten\n");
    EXPECT_EQ(ReadFile(dir_ / "aus/P3.ZKR").value_or("").size(), 2000u);
    EXPECT_EQ(ReadFile(dir_ / "aus/link.ZKR"), ReadFile(dir_ / "aus/P3.ZKR"));
  }
}

TEST(IdentitySet, HoldsManyFilesExactly) {
  converter::IdentitySet set;
  // Close numbers (a block becomes a bitmap), scattered ones and two devices.
  for (ino_t inode = 1000; inode < 11000; inode += 2) set.Insert({1, inode});
  for (ino_t inode = 7; inode < (ino_t{1} << 40); inode = inode * 3 + 1) set.Insert({2, inode});
  for (ino_t inode = 990; inode < 11010; ++inode) {
    EXPECT_EQ(set.Contains({1, inode}), inode >= 1000 && inode < 11000 && inode % 2 == 0) << inode;
  }
  for (ino_t inode = 7; inode < (ino_t{1} << 40); inode = inode * 3 + 1) {
    EXPECT_TRUE(set.Contains({2, inode}));
    EXPECT_FALSE(set.Contains({2, inode + 1}));
    EXPECT_FALSE(set.Contains({3, inode}));
  }
}

}  // namespace
