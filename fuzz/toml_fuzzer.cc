// The settings tool's TOML import. A text it takes gives a complete settings
// file, and that file shown as TOML and taken again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorix::tools;
  const auto imported = SettingsFromToml(quorix::fuzzing::AsText({data, size}), "fuzz.toml");
  if (!imported.ok()) {
    FUZZ_CHECK(!imported.error().Describe().empty());
    return 0;
  }
  const std::vector<std::byte>& file = imported.value();
  FUZZ_CHECK(file.size() == DefaultSettingsFile().size());
  const auto shown = SettingsToToml(file, "fuzz.cfg");
  FUZZ_CHECK(shown.ok());
  const auto again = SettingsFromToml(shown.value(), "shown.toml");
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(again.value() == file);
  return 0;
}
