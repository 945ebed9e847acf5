// Build configuration: what the compiler and the machine offer beyond standard
// C++, as named switches. Every test of a compiler or an architecture outside
// src/platform/ stands here; the code tests the switches alone.
//
// BRISQUEN_PORTABLE (the CMake option of that name) turns every extension off,
// and so does a compiler other than GCC or Clang (MSVC among them): each hand-
// optimised path is then built in its plain form, in standard C++ only.
#pragma once

#include <cfloat>

#if defined(BRISQUEN_PORTABLE) && BRISQUEN_PORTABLE
#define BRISQUEN_EXTENSIONS 0
#elif defined(__GNUC__) || defined(__clang__)
#define BRISQUEN_EXTENSIONS 1
#else
#define BRISQUEN_EXTENSIONS 0
#endif

// The compiler's vector types (vector_size): sixteen bytes compared at once.
#if BRISQUEN_EXTENSIONS
#define BRISQUEN_VECTOR_TYPES 1
#else
#define BRISQUEN_VECTOR_TYPES 0
#endif

// The SSE2 intrinsics (x86): one instruction gathers a comparison's places.
#if BRISQUEN_EXTENSIONS && defined(__SSE2__)
#define BRISQUEN_SSE2 1
#else
#define BRISQUEN_SSE2 0
#endif

// Rounding a float to an int by the SSE intrinsics, in the default rounding.
// (On 32-bit x86 only where floats are not worked out in the x87's wider
// registers.)
#if BRISQUEN_EXTENSIONS && defined(__SSE__) && (defined(__x86_64__) || FLT_EVAL_METHOD == 0)
#define BRISQUEN_SSE_ROUNDING 1
#else
#define BRISQUEN_SSE_ROUNDING 0
#endif

// Whether every double is worked out in double precision, no wider (standard
// C++, so the same in the portable form): then adding and taking away 2^52
// rounds to a whole number.
#if FLT_EVAL_METHOD == 0
#define BRISQUEN_DOUBLES_EXACT 1
#else
#define BRISQUEN_DOUBLES_EXACT 0
#endif

// Function attributes: made inline wherever called, or never.
#if BRISQUEN_EXTENSIONS
#define BRISQUEN_INLINE __attribute__((always_inline))
#define BRISQUEN_NOINLINE __attribute__((noinline))
#else
#define BRISQUEN_INLINE
#define BRISQUEN_NOINLINE
#endif
