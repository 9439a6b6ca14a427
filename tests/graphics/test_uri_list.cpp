// Dropped "text/uri-list" data: which local paths are taken.
#include <gtest/gtest.h>

#include "uri_list.h"

namespace {

// The cases cover the local forms that are taken, percent-decoding, other hosts and schemes,
// malformed or NUL escapes, relative forms, query and fragment, and the length limit; each list
// maps to the paths expected in order.
TEST(UriList, OnlyLocalFilesPercentDecoded) {
  struct Case {
    std::string list;
    std::vector<std::string> paths;
  };
  // With the leading "/", the decoded path is exactly kMaxDroppedPathLength bytes and is taken,
  // while one byte more is refused whole.
  const std::string longest(kMaxDroppedPathLength - 1, 'a');
  const Case cases[] = {
      {"file:///home/u/My%20Preset.qvs\r\n", {"/home/u/My Preset.qvs"}},
      {"file://localhost/tmp/a.qvs\nfile:///tmp/b.qvs", {"/tmp/a.qvs", "/tmp/b.qvs"}},
      {"# comment\r\nFILE:///tmp/%C3%A9t%C3%A9.qvs\r\n", {"/tmp/\xC3\xA9t\xC3\xA9.qvs"}},
      {"file:/tmp/short.qvs", {"/tmp/short.qvs"}},
      {"file://otherhost/tmp/a.qvs", {}},
      {"http://example.invalid/a.qvs\r\nsmb://server/share/a.qvs", {}},
      {"file:///tmp/bad%zz.qvs\nfile:///tmp/cut%4", {}},
      {"file:///tmp/nul%00.qvs", {}},
      {"file://relative.qvs\nfile:relative.qvs", {}},
      {"file:///tmp/a.qvs?x=1#frag", {"/tmp/a.qvs"}},
      {"file:///" + longest, {"/" + longest}},
      {"file:///" + longest + "b", {}},  // one byte too long: refused, not cut
      {"file:///" + std::string(3000, 'a') + "%2F" + std::string(2000, 'b'), {}},
      {"", {}},
  };
  // Only the first 80 bytes of a list go into a failure message, because some cases run to
  // thousands of bytes.
  for (const Case& c : cases) EXPECT_EQ(LocalPathsFromUriList(c.list), c.paths) << c.list.substr(0, 80);
}

}  // namespace
