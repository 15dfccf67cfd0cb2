// The chunk stream of the encrypted backup file. A few workers (shares on the
// Env's compute pool) each take the next chunk number, read that chunk from its place in the input,
// run the cipher on it and write it at its place in the output: chunk sizes
// are fixed, so every chunk's place is known before the chunks before it are
// done. The key derivation (the caller's thread's step) overlaps the first
// reads. Each worker has one chunk-sized buffer, so memory stays a small
// multiple of a chunk.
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
  int in = -1;            // read from its current offset on, by position
  int out = -1;           // written from its current offset on, by position
  size_t read_size = 0;   // bytes per full chunk as read
  size_t write_size = 0;  // bytes per full chunk as written (what the transform makes of read_size)
  size_t slot_size = 0;   // at least read_size; room for what the transform adds
  size_t workers = 3;     // shares that read, transform and write side by side
  // Runs once, on the caller's thread, before the first transform (the key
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
// last chunk), transforms each and writes them to `out` one after another.
// The first failure in stream order (read, transform or write) is the result,
// as if the three steps ran one chunk after the other on one thread; on
// success `out` ends where the last chunk ends.
Status run_chunk_stream(const ChunkStream& s);

}  // namespace zudoze::backup
