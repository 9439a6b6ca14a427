// The state record: a small RIFF-like header around the preset document.
//
// Layout from the record's start P (32-bit little-endian numbers; codes are
// their four bytes in text order):
//   P+0  "RIFF"       P+4  outer size: bytes from P+8 to the record's end
//   P+8  version 1    P+12 "QVCM"
//   P+16 "QVCS"       P+20 inner size: bytes from P+24 to the text's end (n+8)
//   P+24 version 1    P+28 n, the text's length (signed)
//   P+32 the document text (n bytes, no terminating zero)
//   one zero byte when the inner size is odd, then one when the outer size is
//   odd (the outer size counts the inner padding, so that never happens, but
//   readers accept it).
//
// Hosts store the record in their projects and hand it back on load; preset
// objects hold one each. Every size in a record read back is untrusted.
//
// Pure functions over the caller's chunk; one thread per chunk.
#pragma once

#include <cstdint>
#include <string_view>

#include "ibytechunk.h"

// Appends the 28-byte header with both sizes 0 and returns the record's
// start P; FinishStateRecord fills the sizes once the payload follows.
int BeginStateRecord(IByteChunk& chunk);

// Appends the payload: n as int32, then the text (no terminating zero).
void PutStatePayload(IByteChunk& chunk, std::string_view text);

// Writes both sizes of the record starting at P and appends the padding.
// False when the record does not fit the format's 32-bit sizes.
bool FinishStateRecord(IByteChunk& chunk, int recordStart);

struct StateRecordHeader {
  // What the reader returns when the header fails: P when nothing of a
  // record starts at P (empty chunk, bad position, no "RIFF"), P+12 for
  // another version or no "QVCM", P+16 without "QVCS", P+28 for a zero inner
  // size or another inner version, and -1 for a chunk too short to hold the
  // header or the whole record. Meaningless when ok.
  int failure = 0;
  bool ok = false;
  int payloadPos = 0;  // P+28: the length word
  int end = 0;         // position after the record (padding included)
};

// Checks the header at P against the chunk's size, in 64-bit arithmetic so
// no stored size can reach outside the chunk or overflow.
StateRecordHeader ReadStateRecordHeader(const IByteChunk& chunk, int recordStart);

// The payload text at pos (the length word), provided it lies within
// [pos, limit) and the chunk; cut at the first zero byte. Empty when the
// length is not positive or does not fit.
std::string_view StatePayloadText(const IByteChunk& chunk, int pos, int64_t limit);
