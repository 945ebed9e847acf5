// Byte chunks: sixteen bytes compared at a time, for the scans that split and
// search lines (prim/scans.h). Built on the compilers' vector types (SSE2 on
// x86, NEON on ARM, plain words elsewhere); where there are none,
// BRISQUEN_BYTE_CHUNKS is 0 and the scans go a word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "prim/buildconfig.h"

#if BRISQUEN_SSE2
#include <emmintrin.h>
#endif

#if BRISQUEN_VECTOR_TYPES
#define BRISQUEN_BYTE_CHUNKS 1

namespace brisquen::chunks {

constexpr std::size_t size = 16;
typedef unsigned char Chunk __attribute__((vector_size(size)));

/// The sixteen bytes from at; all of them must lie in the text scanned.
inline Chunk load(const unsigned char* at) {
  Chunk chunk;
  std::memcpy(&chunk, at, size);
  return chunk;
}

inline Chunk splat(unsigned char b) { return Chunk{} + b; }  // b in every place

// The places of a chunk comparison that hold: one bit each where SSE2 gathers
// them in one instruction, else one byte of all ones each, in two words (held
// in registers: no array on the stack).
class Mask {
 public:
  template <typename Compared>
  explicit Mask(Compared compared) {
#if BRISQUEN_SSE2
    bits_ = static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(compared)));
#else
    typedef std::uint64_t Words __attribute__((vector_size(size)));
    const auto words = reinterpret_cast<Words>(compared);
    low_ = words[0];
    high_ = words[1];
#endif
  }
#if BRISQUEN_SSE2
  bool any() const { return bits_ != 0; }
  /// The first place that holds; only when any().
  std::size_t first() const { return static_cast<std::size_t>(std::countr_zero(bits_)); }
  void dropFirst() { bits_ &= bits_ - 1; }

 private:
  unsigned bits_;
#else
  bool any() const { return (low_ | high_) != 0; }
  /// The first place that holds; only when any().
  std::size_t first() const { return low_ != 0 ? placeIn(low_) : 8 + placeIn(high_); }
  void dropFirst() {
    std::uint64_t& word = low_ != 0 ? low_ : high_;
    const std::size_t at = placeIn(word);
    const std::size_t shift = std::endian::native == std::endian::little ? at * 8 : (7 - at) * 8;
    word &= ~(std::uint64_t{0xFF} << shift);
  }

 private:
  static std::size_t placeIn(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
      return static_cast<std::size_t>(std::countr_zero(word)) / 8;
    } else {
      return static_cast<std::size_t>(std::countl_zero(word)) / 8;
    }
  }
  std::uint64_t low_;
  std::uint64_t high_;
#endif
};

}  // namespace brisquen::chunks

#else
#define BRISQUEN_BYTE_CHUNKS 0
#endif
