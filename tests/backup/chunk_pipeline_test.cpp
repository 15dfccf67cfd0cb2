#include "backup/chunk_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "backup/test_support.h"
#include "common/fs.h"

namespace zudoze::backup {
namespace {

using testing::TempDir;

constexpr size_t kChunk = 1024;

struct StreamCase {
  size_t bytes;  // input length
  int fail_at;   // chunk whose transform fails; -1 for none
  size_t workers;
  std::string want;  // "" for success, else the failure's text
};

// The stream with a transform that adds a two-byte mark to each chunk (so
// chunks are written at places that differ from where they were read):
// every chunk once, in order, the output ending with the last; the first
// failure in stream order wins, and a failure past the last chunk is none.
TEST(ChunkStream, WritesEveryChunkInPlaceAndReportsTheFirstFailure) {
  const StreamCase cases[] = {
      {0, -1, 1, ""},
      {0, -1, 3, ""},
      {1, -1, 3, ""},
      {kChunk, -1, 3, ""},
      {kChunk * 5 / 2, -1, 2, ""},
      {kChunk * 7, -1, 3, ""},
      {kChunk * 7 + 5, -1, 8, ""},
      {kChunk * 7, 0, 3, "fail 0"},
      {kChunk * 7, 3, 3, "fail 3"},
      {kChunk * 7, 7, 3, "fail 7"},  // the empty last chunk
      {kChunk * 7, 8, 3, ""},        // past the last: never reached
      {kChunk * 40 + 1, 21, 1, "fail 21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, failing " + std::to_string(c.fail_at) + ", " +
                 std::to_string(c.workers) + " workers");
    TempDir dir;
    std::string input;
    for (size_t i = 0; i < c.bytes; ++i) input.push_back(static_cast<char>(i * 7 + i / kChunk));
    testing::put(dir / "in", input);
    UniqueFd in(::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd out(::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(write_all_fd(out.get(), "head"));
    ChunkStream s;
    s.in = in.get();
    s.out = out.get();
    s.read_size = kChunk;
    s.write_size = kChunk + 2;
    s.slot_size = kChunk + 2;
    s.workers = c.workers;
    s.transform = [&](ChunkJob& job, size_t) -> Status {
      if (static_cast<int>(job.counter) == c.fail_at) return err("fail " + std::to_string(job.counter));
      job.data[job.size] = static_cast<uint8_t>('0' + job.counter % 10);
      job.data[job.size + 1] = job.last ? '!' : '.';
      job.size += 2;
      return {};
    };
    const Status st = run_chunk_stream(s);
    if (!c.want.empty()) {
      EXPECT_EQ(st.ok() ? std::string() : st.error(), c.want);
      continue;
    }
    ASSERT_TRUE(st.ok()) << st.error();
    std::string want = "head";
    for (size_t k = 0;; ++k) {
      const std::string piece = input.substr(std::min(input.size(), k * kChunk), kChunk);
      want += piece;
      want += static_cast<char>('0' + k % 10);
      want += piece.size() < kChunk ? '!' : '.';
      if (piece.size() < kChunk) break;
    }
    EXPECT_EQ(testing::get(dir / "out"), want);
    EXPECT_EQ(::lseek(out.get(), 0, SEEK_CUR), static_cast<off_t>(want.size()));
  }
}

}  // namespace
}  // namespace zudoze::backup
