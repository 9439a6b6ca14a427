// The state record: its bytes, every failure result of the reader, and
// truncation at every length.
#include <cstring>

#include "preset_test_plug.h"
#include "state_chunk.h"

namespace {

// Reads the 32-bit word at byte offset pos. v starts at 0, so the result is 0 rather than
// indeterminate if Get leaves it unwritten.
uint32_t U32(const IByteChunk& c, int pos) {
  uint32_t v = 0;
  c.Get(&v, pos);
  return v;
}
// Returns the four raw bytes at pos as a string for comparison with a four-character code. There
// is no bounds check, so pos + 4 must lie within the chunk.
std::string Code(const IByteChunk& c, int pos) { return std::string(reinterpret_cast<const char*>(c.GetData()) + pos, 4); }

// A record around text, after `before` bytes of other data.
IByteChunk Record(std::string_view text, int before = 0) {
  // The filler bytes of 0xAB let the tests check that a record can begin at any offset and that
  // the data before it is left alone.
  IByteChunk c;
  for (int i = 0; i < before; ++i) {
    const uint8_t b = 0xAB;
    c.PutBytes(&b, 1);
  }
  // FinishStateRecord takes this start back, so begin, payload and finish must run in this order
  // on the same chunk.
  const int start = BeginStateRecord(c);
  PutStatePayload(c, text);
  EXPECT_TRUE(FinishStateRecord(c, start));
  return c;
}

// Uses an even and an odd payload length at offsets 0 and 7. From P, the layout is: code at +0,
// outer size at +4, version 1 at +8, two codes at +12 and +16, inner size at +20, inner version 1
// at +24, text length at +28 and the text from +32.
TEST(StateChunk, LayoutByteByByte) {
  for (int textLen : {5000, 5001}) {
    for (int P : {0, 7}) {
      const std::string text(size_t(textLen), 'x');
      const IByteChunk c = Record(text, P);
      const bool odd = textLen % 2;
      EXPECT_EQ(Code(c, P + 0), "RIFF");
      EXPECT_EQ(U32(c, P + 8), 1u);
      EXPECT_EQ(Code(c, P + 12), "QVCM");
      EXPECT_EQ(Code(c, P + 16), "QVCS");
      // The inner size counts the inner version word and the length word (8 bytes) plus the text,
      // so 5000 bytes of text give 5008.
      EXPECT_EQ(U32(c, P + 20), uint32_t(textLen + 8));
      EXPECT_EQ(U32(c, P + 24), 1u);
      EXPECT_EQ(U32(c, P + 28), uint32_t(textLen));
      EXPECT_EQ(std::memcmp(c.GetData() + P + 32, text.data(), text.size()), 0);
      // 5001 bytes: inner 5009, one padding byte, outer 5026, record 5034.
      EXPECT_EQ(U32(c, P + 4), uint32_t(textLen + 24 + odd));
      // The record is 8 bytes longer than its outer size because the leading code and the outer
      // size word are not counted. For 5000 bytes of text this gives 5024 + 8 = 5032 bytes after
      // P.
      EXPECT_EQ(c.Size(), P + 32 + textLen + odd);
      if (odd) {
        // The padding byte that evens out an odd payload is zero.
        EXPECT_EQ(c.GetData()[c.Size() - 1], 0);
      }
      // The filler written before the record must survive the record's writing untouched.
      for (int i = 0; i < P; ++i) EXPECT_EQ(c.GetData()[i], 0xAB);
    }
  }
  // An empty text still carries its length word.
  const IByteChunk empty = Record("");
  // With no text the record is only its 32 header bytes, and the inner size covers just the two
  // words after it.
  EXPECT_EQ(empty.Size(), 32);
  EXPECT_EQ(U32(empty, 28), 0u);
  EXPECT_EQ(U32(empty, 20), 8u);
}

// Writes the record between two pieces of unrelated data. The reader must find it at P and return
// end, the position just past the record, rather than the chunk's size.
TEST(StateChunk, PluginRecordRoundTripsAtAnyPosition) {
  PresetTestPlug a;
  a.SetNonDefaults();
  IByteChunk c;
  c.PutStr("other data first");
  const int P = c.Size();
  ASSERT_TRUE(a.WriteStateChunk(c));
  const int end = c.Size();
  c.PutStr("and after");
  PresetTestPlug b;
  bool applied = false;
  // Returns end and sets applied, so the caller can continue reading after the record.
  EXPECT_EQ(b.ReadStateChunk(c, P, false, nullptr, &applied), end);
  EXPECT_TRUE(applied);
  EXPECT_EQ(b.Values(), a.Values());
  // Through the plug-in's state hooks and its slot.
  PresetTestPlug d;
  // The state hook reports the same end position as the direct reader.
  EXPECT_EQ(d.UnserializeState(c, P), end);
  EXPECT_EQ(d.Values(), a.Values());
}

// Every failure result, each leaving the parameters alone.
TEST(StateChunk, FailureResults) {
  PresetTestPlug writer;
  IByteChunk good;
  ASSERT_TRUE(writer.WriteStateChunk(good));
  // Builds a copy of the good record with n bytes overwritten at at. A patch that would run past
  // the record fails the test instead of writing out of bounds.
  auto patched = [&](int at, const void* bytes, int n) {
    IByteChunk c;
    c.PutChunk(&good);
    EXPECT_LE(at + n, c.Size()) << "patch beyond the record";
    if (at + n <= c.Size()) std::memcpy(c.GetData() + at, bytes, size_t(n));
    return c;
  };
  auto word = [&](int at, uint32_t v) { return patched(at, &v, 4); };
  // Keeps only the first size bytes of the good record.
  auto truncated = [&](int size) {
    IByteChunk c;
    c.PutBytes(good.GetData(), size);
    return c;
  };
  const std::string foreign = SmallDocument("<Param name=\"Type\" val=\"2\" />\n", "Someone");
  struct Case {
    const char* what;
    IByteChunk chunk;
    int pos;
    int result;
    bool applied;
  };
  const int end = good.Size();
  // result is the value ReadStateChunk returns. A header fault returns the offset where reading
  // stopped (no QVCS gives 16, inner size 0 gives 28). Sizes that overrun the chunk give -1. A
  // sound frame with an unusable payload returns end but applies nothing. A position outside the
  // chunk is returned unchanged.
  const Case cases[] = {
      {"empty chunk", IByteChunk(), 0, 0, false},
      {"negative position", good, -4, -4, false},
      {"position past the end", good, end, end, false},
      {"no RIFF", patched(0, "RIFX", 4), 0, 0, false},
      {"RIFF and eight bytes", truncated(12), 0, 12, false},
      {"RIFF and seven bytes", truncated(11), 0, -1, false},
      {"outer version 2", word(8, 2), 0, 12, false},
      {"no QVCM", patched(12, "QVCX", 4), 0, 12, false},
      {"no QVCS", patched(16, "QVCX", 4), 0, 16, false},
      {"inner size 0", word(20, 0), 0, 28, false},
      {"inner version 2", word(24, 2), 0, 28, false},
      {"outer size beyond the chunk", word(4, 0xFFFFFFF0u), 0, -1, false},
      {"outer size one too many", word(4, U32(good, 4) + 2), 0, -1, false},
      {"payload length beyond the record", word(28, U32(good, 28) + 100), 0, end, false},
      {"negative payload length", word(28, 0x80000000u), 0, end, false},
      {"empty payload", Record(""), 0, 32, false},
      {"another vendor's payload", Record(foreign), 0, Record(foreign).Size(), false},
      {"odd outer size read as written", Record("x"), 0, 34, false},
      {"the good record", good, 0, end, true},
  };
  // Each case uses a fresh plug-in with non-default values, so an accidental reset would show.
  for (const Case& c : cases) {
    PresetTestPlug p;
    p.SetNonDefaults();
    const std::vector<double> before = p.Values();
    // applied is seeded with the opposite of the expected value, so the test notices if the reader
    // leaves it unwritten.
    bool applied = !c.applied;
    EXPECT_EQ(p.ReadStateChunk(c.chunk, c.pos, false, nullptr, &applied), c.result) << c.what;
    EXPECT_EQ(applied, c.applied) << c.what;
    if (!c.applied) {
      EXPECT_EQ(p.Values(), before) << c.what;
      EXPECT_TRUE(p.mChanges.empty()) << c.what;
      // Even the cases that return the record's end count as a failure here, because nothing was
      // applied.
      EXPECT_LT(p.UnserializeState(c.chunk, c.pos), 1) << c.what;  // the host hears of the failure
    }
  }
  // The writer pads an odd outer size that no writer makes; a reader steps
  // over it all the same.
  IByteChunk odd = Record("xy");
  // Raises the outer size of a two-byte text from 26 to 27 and appends two zero bytes. The reader
  // must return 8 + 27 + 1 = 36, stepping over one pad byte after the odd size.
  const uint32_t outer = U32(odd, 4) + 1;
  std::memcpy(odd.GetData() + 4, &outer, 4);
  const uint8_t pad[2] = {0, 0};
  odd.PutBytes(pad, 2);
  EXPECT_EQ(PresetTestPlug().ReadStateChunk(odd, 0, false, nullptr), 8 + int(outer) + 1);
}

// The same plug-in reads every truncated prefix, so the final value check covers all of them at
// once.
TEST(StateChunk, TruncatedAtEveryLength) {
  PresetTestPlug writer;
  IByteChunk good;
  ASSERT_TRUE(writer.WriteStateChunk(good));
  // Traced from the results: 3 bytes give 0, 10 give -1, 14 give 12, 18 give 16, and 30 or more
  // give -1.
  auto expected = [](int size) {
    if (size < 4) return 0;
    if (size < 12) return -1;
    if (size < 16) return 12;
    if (size < 20) return 16;
    return -1;
  };
  PresetTestPlug p;
  p.SetNonDefaults();
  const std::vector<double> before = p.Values();
  for (int size = 0; size < good.Size(); ++size) {
    IByteChunk c;
    c.PutBytes(good.GetData(), size);
    bool applied = true;
    ASSERT_EQ(p.ReadStateChunk(c, 0, false, nullptr, &applied), expected(size)) << size;
    ASSERT_FALSE(applied) << size;
  }
  EXPECT_EQ(p.Values(), before);
  EXPECT_TRUE(p.mChanges.empty());
}

}  // namespace
