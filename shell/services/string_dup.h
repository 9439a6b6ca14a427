#pragma once
// The module's own bounded string duplicate, kept inside the module: a
// plug-in that exported a C library name would override the host's own.

#include <cstddef>

namespace q5 {

// A new zero-terminated copy of at most `count` characters of `text`,
// allocated with malloc (release with free). Reads no byte of `text` past
// `count`. Null when text is null or memory is exhausted.
__attribute__((visibility("hidden"))) char* strndup(const char* text, size_t count);

}  // namespace q5
