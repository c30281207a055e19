/*
 * Counts the heap by replacing the global operator new and delete with versions over malloc and
 * free that keep one running total. A HeapPeak holds nothing itself: it marks where the shared
 * total stood and sets the limit, so only one can measure at a time.
 */
#include "memory/heap_peak.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front of it, in room that keeps the block's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};
std::atomic<std::size_t> limit{0};

void* Allocate(std::size_t size) {
  const std::size_t now = inUse.load() + size;
  // With base 1000 and limit 500, a block that brings the total to 1500 is given and one that
  // brings it to 1501 is refused. A limit of zero means none.
  if (limit.load() != 0 && now > base.load() + limit.load()) return nullptr;
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = size;
  const std::size_t used = inUse.fetch_add(size) + size;
  std::size_t highest = peak.load();
  // A failed exchange reloads highest, so the loop ends once this total is stored or another
  // thread has stored one as high.
  while (used > highest && !peak.compare_exchange_weak(highest, used)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Free(void* pointer) {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  inUse.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

HeapPeak::HeapPeak(std::size_t most) {
  base = inUse.load();
  peak = base.load();
  limit = most;
}

// Otherwise the limit would outlive the measurement and fail later allocations.
HeapPeak::~HeapPeak() { limit = 0; }

std::size_t HeapPeak::Peak() const { return peak.load() - base.load(); }

void* operator new(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* pointer) noexcept { Free(pointer); }
void operator delete[](void* pointer) noexcept { Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Free(pointer); }
