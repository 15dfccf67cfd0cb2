// The chunk stream of the encrypted backup file, run on three threads: one
// reads, one runs the cipher, the caller's thread writes. The disk and the
// cipher then work at the same time, and the key derivation (the cipher
// thread's first step) overlaps the first reads. A few chunk-sized slots
// circulate between the three, so memory stays a small multiple of a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/result.h"

namespace zudoze::backup {

struct ChunkJob {
  uint8_t* data;     // the bytes read, transformed in place
  size_t size;       // bytes read; the transform sets the bytes to write
  bool last;         // the read came up short: the stream's last chunk
  uint32_t counter;  // the chunk's number, from 0
};

struct ChunkStream {
  int in = -1;
  int out = -1;
  size_t read_size = 0;  // bytes per full chunk as read
  size_t slot_size = 0;  // at least read_size; room for what the transform adds
  size_t slots = 2;
  // Runs once on the cipher thread before the first chunk (the key derivation).
  std::function<void()> prepare;
  // Transforms one chunk in place; a failure ends the stream with its text.
  std::function<Status(ChunkJob&)> transform;
  // Start the disk's write-back behind each written chunk, so the flush at the
  // end waits for little.
  bool early_writeback = false;
};

// Reads `in` to its end in chunks of `read_size` bytes (a short read marks the
// last chunk), transforms each and writes them to `out` in order. The first
// failure in stream order (read, transform or write) is the result, as if the
// three steps ran one after the other on one thread.
Status run_chunk_stream(const ChunkStream& s);

}  // namespace zudoze::backup
