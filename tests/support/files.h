// Whole files for the tests, as text or as bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zktest {

using Bytes = std::vector<std::uint8_t>;

// The contents of a file; nullopt when it cannot be read.
inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file; none when it cannot be read.
inline Bytes ReadBytes(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path).value_or("");
  return Bytes(bytes.begin(), bytes.end());
}

// The bytes of a file; throws when it cannot be read (for tools that stop at the first fault).
inline Bytes ReadBytesOrThrow(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = ReadFile(path);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return Bytes(bytes->begin(), bytes->end());
}

// Writes a whole file anew; throws when it cannot be written, so that the test stops there.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zktest
