// The chunk stream of the encrypted backup file. A few worker threads each
// take the next chunk, read it (the reads keep the file's order, one at a
// time) and run the cipher on it; the caller's thread writes the chunks in
// order. Reading, the cipher on several chunks at once and writing then go
// on at the same time, and the key derivation (the writing thread's first
// step) overlaps the first reads. One chunk-sized slot per worker plus one
// for the writer circulate, so memory stays a small multiple of a chunk.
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
  size_t workers = 2;    // threads that read and transform
  // Runs once, on the writing thread, before the first transform (the key
  // derivation); the workers read their first chunks meanwhile.
  std::function<void()> prepare;
  // Transforms one chunk in place; a failure ends the stream with its text.
  // Called from several workers at once: `worker` (below `workers`) tells
  // which, for state that only one thread may use at a time.
  std::function<Status(ChunkJob&, size_t worker)> transform;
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
