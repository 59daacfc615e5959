// Replays fuzz inputs through a target without libFuzzer: each file named on
// the command line (or each file inside a named folder) is read into a buffer
// of exactly its size, so a read past the input's end shows under the address
// sanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool Replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t size = bytes.size();
  // A fresh allocation of the exact size: nothing readable lies behind it.
  const auto buffer = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(size, 1));
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  LLVMFuzzerTestOneInput(size == 0 ? nullptr : buffer.get(), size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int replayed = 0;
  bool all_read = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path argument(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(argument, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(argument)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        all_read = Replay(file) && all_read;
        ++replayed;
      }
    } else {
      all_read = Replay(argument) && all_read;
      ++replayed;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return all_read && replayed > 0 ? 0 : 1;
}
