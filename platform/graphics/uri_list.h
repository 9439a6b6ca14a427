// Paths out of a "text/uri-list" (RFC 2483), as file managers offer them
// when files are dragged: one URI per line, lines starting with '#' are
// comments, lines end with CR LF (a lone LF is taken too).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Longest local path taken from a URI, in bytes after decoding; a longer one
// is refused, never cut.
inline constexpr size_t kMaxDroppedPathLength = 4096;

// The local files named by the list, in order: only "file:" URIs with an
// empty host or "localhost", percent-decoded. A URI with a bad escape, an
// escaped NUL, a relative path or a decoded path longer than
// kMaxDroppedPathLength is left out.
std::vector<std::string> LocalPathsFromUriList(std::string_view list);
