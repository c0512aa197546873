#include "picture/names.h"

#include <cstdint>

#include "console/cp437.h"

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

std::string DirectoryPart(const std::string& disk_name) {
  const std::size_t slash = disk_name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return disk_name.substr(0, slash);
}

std::string DirectoryPrefix(const std::string& disk_name) {
  const std::size_t slash = disk_name.rfind('/');
  return slash == std::string::npos ? std::string() : disk_name.substr(0, slash + 1);
}

}  // namespace picture
