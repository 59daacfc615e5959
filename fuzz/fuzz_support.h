// Helpers shared by the fuzz targets: slicing the input into the parts a
// target feeds to the code, and a check that turns a broken property into a
// crash the fuzzer keeps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace quorix::fuzzing {

// Takes parts off the front of the input; a part asked for beyond the end is
// short (or zero for numbers), as a file cut short would be.
class InputSlicer {
 public:
  InputSlicer(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

  std::span<const std::uint8_t> Take(std::size_t count) {
    const std::size_t taken = std::min(count, rest_.size());
    const std::span<const std::uint8_t> part = rest_.first(taken);
    rest_ = rest_.subspan(taken);
    return part;
  }
  std::uint8_t U8() {
    const auto part = Take(1);
    return part.empty() ? 0 : part[0];
  }
  std::uint16_t U16() {
    const std::uint16_t low = U8();
    return static_cast<std::uint16_t>(low | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::span<const std::uint8_t> Rest() { return Take(rest_.size()); }

 private:
  std::span<const std::uint8_t> rest_;
};

inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace quorix::fuzzing

// Given by the fuzzer's allocator (buffer_recycling.cc); absent from the replay.
extern "C" long QuorixFuzzBlocksOut() __attribute__((weak));
extern "C" void QuorixFuzzAwaitFrees(long before) __attribute__((weak));

namespace quorix::fuzzing {

// Holds the input's end until the pool's workers have freed what they still
// hold of its jobs, so the fuzzer does not take those frees for a leak.
class AwaitWorkersFrees {
 public:
  AwaitWorkersFrees() : before_(QuorixFuzzBlocksOut != nullptr ? QuorixFuzzBlocksOut() : 0) {}
  ~AwaitWorkersFrees() {
    if (QuorixFuzzAwaitFrees != nullptr) QuorixFuzzAwaitFrees(before_);
  }
  AwaitWorkersFrees(const AwaitWorkersFrees&) = delete;
  AwaitWorkersFrees& operator=(const AwaitWorkersFrees&) = delete;

 private:
  long before_;
};

}  // namespace quorix::fuzzing

// A property every input must keep; a broken one aborts so the fuzzer saves the input.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::quorix::fuzzing::CheckFailed(#condition, __FILE__, __LINE__))

// On a target's own checks of what the code under test gave: their branches
// are no coverage worth steering the fuzzer by, and tracing them cost more
// than the code under test on long outputs.
#if defined(__clang__)
#define FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NOT_TRACED
#endif
