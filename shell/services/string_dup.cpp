/*
 * Copies up to count bytes, stopping at the first zero byte, into a malloc'd block one byte longer
 * for the terminator. A length of SIZE_MAX would overflow that +1, so it gives null.
 */
#include "string_dup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace q5 {

char* strndup(const char* text, size_t count) {
  if (!text) return nullptr;
  const void* end = std::memchr(text, '\0', count);
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : count;
  if (length == SIZE_MAX) return nullptr;
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace q5
