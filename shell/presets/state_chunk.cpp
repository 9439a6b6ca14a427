/*
 * Writes and reads the framing of the state record around the preset document. A writer calls
 * BeginStateRecord, appends the payload with PutStatePayload, then calls FinishStateRecord with
 * the start it got, which patches both size words in place. ReadStateRecordHeader checks a header
 * against the chunk's size, and StatePayloadText reads the text within a limit the caller gives.
 */
#include "state_chunk.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kStateVersion = 1;
constexpr int kHeaderBytes = 28;

// Writes the four characters without the literal's terminating zero.
void PutCode(IByteChunk& chunk, const char (&code)[5]) { chunk.PutBytes(code, 4); }

bool CodeAt(const IByteChunk& chunk, int pos, const char (&code)[5]) {
  return std::memcmp(chunk.GetData() + pos, code, 4) == 0;
}

uint32_t U32At(const IByteChunk& chunk, int pos) {
  uint32_t v = 0;
  chunk.Get(&v, pos);
  return v;
}

// This overwrites bytes already in the chunk; callers patch only words that BeginStateRecord
// wrote.
void SetU32At(IByteChunk& chunk, int pos, uint32_t v) { std::memcpy(chunk.GetData() + pos, &v, sizeof v); }

}  // namespace

int BeginStateRecord(IByteChunk& chunk) {
  const int start = chunk.Size();
  const uint32_t zero = 0;
  PutCode(chunk, "RIFF");
  chunk.Put(&zero);
  chunk.Put(&kStateVersion);
  PutCode(chunk, "QVCM");
  PutCode(chunk, "QVCS");
  chunk.Put(&zero);
  chunk.Put(&kStateVersion);
  return start;
}

void PutStatePayload(IByteChunk& chunk, std::string_view text) {
  const int32_t n = static_cast<int32_t>(text.size());
  chunk.Put(&n);
  chunk.PutBytes(text.data(), n);
}

bool FinishStateRecord(IByteChunk& chunk, int recordStart) {
  // For a 100-byte text at P = 0 the chunk holds 132 bytes, so inner = 108 and outer = 124. With
  // 101 bytes, inner = 109 gets a pad byte, and outer = 134 - 8 = 126 is even again.
  const int64_t inner = int64_t(chunk.Size()) - (recordStart + 24);
  if (recordStart < 0 || inner < 0 || inner > std::numeric_limits<int32_t>::max() - 16) return false;
  SetU32At(chunk, recordStart + 20, uint32_t(inner));
  const uint8_t pad = 0;
  if (inner % 2) chunk.PutBytes(&pad, 1);
  const int64_t outer = int64_t(chunk.Size()) - (recordStart + 8);
  SetU32At(chunk, recordStart + 4, uint32_t(outer));
  if (outer % 2) chunk.PutBytes(&pad, 1);
  return true;
}

StateRecordHeader ReadStateRecordHeader(const IByteChunk& chunk, int P) {
  StateRecordHeader h;
  const int64_t S = chunk.Size();
  const int64_t p = P;
  h.failure = P;
  if (S == 0 || p < 0 || p + 4 > S || !CodeAt(chunk, P, "RIFF")) return h;
  h.failure = -1;
  if (p + 12 > S) return h;
  h.failure = P + 12;
  if (U32At(chunk, P + 8) != kStateVersion) return h;
  if (p + 16 > S || !CodeAt(chunk, P + 12, "QVCM")) return h;
  h.failure = P + 16;
  if (p + 20 > S || !CodeAt(chunk, P + 16, "QVCS")) return h;
  h.failure = -1;
  if (p + kHeaderBytes > S) return h;
  h.failure = P + kHeaderBytes;
  // The inner size is only checked to be non-zero; the record's end comes from the outer size.
  if (U32At(chunk, P + 20) == 0 || U32At(chunk, P + 24) != kStateVersion) return h;
  // The stored outer size decides where the record ends; a record that
  // claims more than the chunk holds is cut off, not trusted.
  const uint32_t outer = U32At(chunk, P + 4);
  // outer is unsigned 32-bit and the sum is in int64, so it cannot overflow. For the 134-byte
  // chunk above, end = 0 + 8 + 126 = 134.
  const int64_t end = p + 8 + int64_t(outer) + (outer % 2);
  h.failure = -1;
  if (end > S) return h;
  h.ok = true;
  h.payloadPos = P + kHeaderBytes;
  h.end = int(end);
  return h;
}

std::string_view StatePayloadText(const IByteChunk& chunk, int pos, int64_t limit) {
  const int64_t S = chunk.Size();
  if (pos < 0 || int64_t(pos) + 4 > S) return {};
  int32_t n = 0;
  chunk.Get(&n, pos);
  // Both bounds are needed: the length word is untrusted, and limit keeps the text inside its
  // record even when the chunk goes on past it.
  if (n <= 0 || int64_t(pos) + 4 + n > S || int64_t(pos) + 4 + n > limit) return {};
  const char* text = reinterpret_cast<const char*>(chunk.GetData()) + pos + 4;
  return std::string_view(text, strnlen(text, size_t(n)));
}
