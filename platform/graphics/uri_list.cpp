/*
 * Turns a URI list into local file paths. LocalPathsFromUriList splits the list at newlines, trims
 * a trailing carriage return, and skips blank and '#' lines. It passes each remaining line to
 * LocalPath and keeps only those that yield a path. LocalPath accepts file: URIs with no host or
 * "localhost", percent-decodes the path, stops at a query or fragment, and caps the decoded
 * length.
 */
#include "uri_list.h"

#include <optional>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> LocalPath(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i)  // the scheme is case-insensitive
    if ((uri[i] | 0x20) != kScheme[i] && uri[i] != kScheme[i]) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;  // another machine's file
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '?' || c == '#') break;  // query and fragment are no part of a file name
    if (c == '%') {
      // A '%' needs two more characters, both hex digits. "%00" is refused because a path cannot
      // hold a NUL.
      if (i + 2 >= rest.size()) return std::nullopt;
      const int hi = HexDigit(rest[i + 1]), lo = HexDigit(rest[i + 2]);
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
      c = char(hi * 16 + lo);
      i += 2;
    }
    path += c;
    // The cap is checked after each decoded character, so an over-long path fails without being
    // built in full.
    if (path.size() > kMaxDroppedPathLength) return std::nullopt;
  }
  return path;
}

}  // namespace

std::vector<std::string> LocalPathsFromUriList(std::string_view list) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    // A list without a final newline still ends its last line at list.size().
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (auto path = LocalPath(line)) paths.push_back(std::move(*path));
  }
  return paths;
}
