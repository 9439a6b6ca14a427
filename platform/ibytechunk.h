// A growable byte buffer for plug-in state and presets.
//
// Values are stored in the machine's byte order, which on every supported
// target (x86-64) is little-endian, the order the state formats require.
// Readers take a start position and return the position after what they
// read, or -1 when the chunk is too short; they never read outside the
// buffer. Not thread-safe: one owner at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "state formats are little-endian");

class IByteChunk {
 public:
  IByteChunk() = default;

  // Appends size bytes; returns the new size.
  int PutBytes(const void* data, int size) {
    if (size <= 0) return Size();
    const auto* p = static_cast<const uint8_t*>(data);
    const size_t n = static_cast<size_t>(size), at = mBytes.size();
    // Bytes of this very chunk move when it grows: copy them from where
    // they will be.
    const std::less<const uint8_t*> before;
    const bool own = at > 0 && !before(p, mBytes.data()) && before(p, mBytes.data() + at);
    const size_t from = own ? static_cast<size_t>(p - mBytes.data()) : 0;
    mBytes.resize(at + n);
    std::memcpy(mBytes.data() + at, own ? mBytes.data() + from : p, n);
    return Size();
  }
  // Copies size bytes from startPos into data; -1 when they are not all there.
  int GetBytes(void* data, int size, int startPos) const {
    if (size < 0 || startPos < 0 || static_cast<int64_t>(startPos) + size > Size()) return -1;
    if (size > 0) std::memcpy(data, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
  }

  template <class T>
  int Put(const T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }
  template <class T>
  int Get(T* value, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  // A string as int32 length followed by its bytes (no terminating zero).
  int PutStr(const char* str) {
    const int32_t n = str ? static_cast<int32_t>(std::strlen(str)) : 0;
    Put(&n);
    return PutBytes(str, n);
  }
  int GetStr(std::string& str, int startPos) const {
    int32_t n = 0;
    int pos = Get(&n, startPos);
    if (pos < 0 || n < 0 || static_cast<int64_t>(pos) + n > Size()) return -1;
    str.assign(reinterpret_cast<const char*>(mBytes.data()) + pos, static_cast<size_t>(n));
    return pos + n;
  }

  int PutChunk(const IByteChunk* other) { return PutBytes(other->GetData(), other->Size()); }

  void Clear() { mBytes.clear(); }
  int Size() const { return static_cast<int>(mBytes.size()); }
  // Resizes to newSize bytes (new bytes are zero); returns the new size.
  int Resize(int newSize) {
    mBytes.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0u, 0);
    return Size();
  }
  uint8_t* GetData() { return mBytes.data(); }
  const uint8_t* GetData() const { return mBytes.data(); }

  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};
