// Result fields published without the lock.
//
// The audio thread writes the engine's result fields under the plug-in mutex;
// the main thread (editor refresh, output-parameter writer, match commands)
// reads some of them without taking the mutex. Each such field is a single
// scalar with a single writer, and a reader needs each value whole, not a
// consistent set of values.
//
// Published<T> is that field: a std::atomic<T> accessed only with
// memory_order_relaxed. On x86-64 a relaxed load or store of a double, int32
// or bool is a plain move, so the per-sample code costs the same as with a
// plain field, and a reader can never see a torn value.
//
// Usage: the field reads and writes like a plain scalar:
//     double e = window.mBlockEnergy;      // relaxed load
//     window.mBlockEnergy = 0.5;           // relaxed store
// The compound operators (+=, -=, ++) are a load followed by a store, not an
// atomic read-modify-write: they are meant for the single writer only.
// Where a template needs the plain type (std::max, printf), convert
// explicitly: double(meter.mMax) or meter.mMax.Load().
#pragma once

#include <atomic>

template <class T>
class Published {
 public:
  static_assert(std::atomic<T>::is_always_lock_free, "published fields must be lock-free scalars");

  constexpr Published() noexcept : mValue(T{}) {}
  constexpr Published(T v) noexcept : mValue(v) {}  // NOLINT: implicit on purpose
  Published(const Published& other) noexcept : mValue(other.Load()) {}
  Published& operator=(const Published& other) noexcept {
    Store(other.Load());
    return *this;
  }
  Published& operator=(T v) noexcept {
    Store(v);
    return *this;
  }

  T Load() const noexcept { return mValue.load(std::memory_order_relaxed); }
  void Store(T v) noexcept { mValue.store(v, std::memory_order_relaxed); }
  operator T() const noexcept { return Load(); }  // NOLINT: implicit on purpose
  // Atomic read-modify-write for a field that two threads may write.
  T Exchange(T v) noexcept { return mValue.exchange(v, std::memory_order_relaxed); }

  // Single-writer compound updates (load + store, not an atomic RMW).
  Published& operator+=(T v) noexcept {
    Store(Load() + v);
    return *this;
  }
  Published& operator-=(T v) noexcept {
    Store(Load() - v);
    return *this;
  }
  Published& operator++() noexcept {
    Store(Load() + T(1));
    return *this;
  }

 private:
  std::atomic<T> mValue;
};
