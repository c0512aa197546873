// Picture file names: the extension, the cut, and code page 437 names as the file system sees
// them.
#include "picture/names.h"

#include "console/cp437.h"
#include "picture/io_errors.h"

namespace picture {

std::string PictureFileName(std::string_view picture_name) {
  std::string name(picture_name);
  name += kExtension;
  if (name.size() > kMaxFileName) name.resize(kMaxFileName);
  return name;
}

std::string DiskName(std::string_view cp437_name) {
  std::string out;
  for (const char c : cp437_name) {
    const auto code = static_cast<std::uint8_t>(c);
    // 255 shows as a blank but is the no-break space, and must not become a plain one on disk.
    console::AppendUtf8(out, code == 255 ? U'\u00A0' : console::Cp437ToUnicode(code));
  }
  return out;
}

int ErrorNumberOf(int errno_value, std::string_view file_name) {
  return ErrorNumberOfDisk(errno_value, DiskName(file_name));
}

}  // namespace picture
