// Temporary folders and the record's little-endian integers, for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace testfiles {

using Bytes = std::vector<unsigned char>;

// A new folder of its own under the system's temporary folder, removed with
// everything in it when the test is done, also after a failed assertion.
class TempFolder {
 public:
  TempFolder() {
    std::random_device entropy;
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          parent / ("purumokka-test-" + std::to_string(entropy()));
      std::error_code error;
      // Made here and now, or another name: a folder already there is not ours.
      if (std::filesystem::create_directory(candidate, error) && !error) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        path_ = candidate;
      }
    }
  }
  ~TempFolder() {
    if (path_.empty()) {
      return;
    }
    std::error_code ignored;
    // A test may have taken away the permissions it needs to clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// In one read: a character at a time, 4 MB take long under the sanitizers.
inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return {};
  }
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Integer `index` of a little-endian file image, as the record keeps it.
inline std::int32_t GetInt(const Bytes& bytes, std::size_t index) {
  std::uint32_t u = 0;
  for (int k = 3; k >= 0; --k) {
    u = u << 8 | bytes[4 * index + k];
  }
  return static_cast<std::int32_t>(u);
}

inline void PutInt(Bytes& bytes, std::size_t index, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int k = 0; k < 4; ++k) {
    bytes[4 * index + k] = static_cast<unsigned char>(u >> (8 * k));
  }
}

// Every whole integer of a file.
inline std::vector<std::int32_t> ReadInts(const std::filesystem::path& path) {
  const Bytes bytes = ReadBytes(path);
  std::vector<std::int32_t> ints(bytes.size() / 4);
  for (std::size_t i = 0; i < ints.size(); ++i) {
    ints[i] = GetInt(bytes, i);
  }
  return ints;
}

}  // namespace testfiles
