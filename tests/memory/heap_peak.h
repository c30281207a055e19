// The heap of this test program counted: every allocation through operator new is added to the
// bytes in use, and the most in use since a HeapPeak began is its peak. A limit makes an
// allocation that would pass it fail, as a system short of memory would (std::bad_alloc).
#pragma once

#include <cstddef>

class HeapPeak {
 public:
  // Counts from now on, with no limit unless one is given.
  explicit HeapPeak(std::size_t limit = 0);
  ~HeapPeak();
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

  // The most bytes in use at once since this began, beyond those in use when it began.
  std::size_t Peak() const;
};
