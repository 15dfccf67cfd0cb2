/*
 * Seals a plain archive into an encrypted, authenticated file and opens it again. Writing builds
 * the preamble, then run_chunk_stream derives the key and encrypts chunk by chunk; reading checks
 * the preamble first, then runs the same stream with the reverse transform. Both directions must
 * agree on the exact preamble bytes and on the nonce layout, so a change to either belongs in
 * both. open_backup passes a plain file through, or decrypts into a temporary file whose removal
 * guard goes to the caller.
 */
#include "backup/backup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "backup/chunk_pipeline.h"
#include "common/base64.h"
#include "common/env.h"
#include "common/json.h"
#include "crypto/crypto.h"

namespace zudoze::backup {
namespace {

constexpr size_t kPrefixSize = 13;  // magic, version, header length
// Only a last chunk may use this counter: one more chunk would wrap to 0 and repeat a nonce under
// the same key.
constexpr uint32_t kLastCounter = 0xFFFFFFFFu;

bool write_all(int fd, const uint8_t* p, size_t len) {
  return write_all_fd(fd, std::string_view(reinterpret_cast<const char*>(p), len));
}

// Seven prefix bytes, the big-endian counter, then the last flag: counter 258 on a last chunk ends
// in 00 00 01 02 01. The prefix must hold at least seven bytes, which both callers check
// beforehand.
void chunk_nonce(const std::string& prefix, uint32_t counter, bool last, uint8_t out[12]) {
  std::memcpy(out, prefix.data(), 7);
  out[7] = static_cast<uint8_t>(counter >> 24);
  out[8] = static_cast<uint8_t>(counter >> 16);
  out[9] = static_cast<uint8_t>(counter >> 8);
  out[10] = static_cast<uint8_t>(counter);
  out[11] = last ? 1 : 0;
}

// One cipher context per worker of the chunk stream, all under the key
// derived from the password.
std::vector<std::unique_ptr<crypto::Gcm>> worker_ciphers(std::string_view password, std::string_view salt,
                                                         uint32_t iterations, size_t workers) {
  // The slow derivation runs once, however many workers there are.
  crypto::Key256 key = crypto::pbkdf2_sha256(password, salt, iterations);
  std::vector<std::unique_ptr<crypto::Gcm>> out;
  for (size_t i = 0; i < workers; ++i) out.push_back(std::make_unique<crypto::Gcm>(key));
  // The contexts are used long after this wipe, so they must not depend on this copy of the key.
  crypto::wipe(key.data(), key.size());
  return out;
}

bool read_u32(const Json& v, uint32_t& out) {
  if (v.is_number_unsigned()) {
    uint64_t x = v.get<uint64_t>();
    // Refused rather than truncated: 4294967296 would otherwise become 0.
    if (x > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(x);
    return true;
  }
  if (v.is_number_integer()) {
    int64_t x = v.get<int64_t>();
    if (x < 0 || x > 0xFFFFFFFFll) return false;
    out = static_cast<uint32_t>(x);
    return true;
  }
  return false;
}

bool read_u64(const Json& v, uint64_t& out) {
  // Tested first because the library also counts unsigned values as integers, and one above the
  // signed range would come out negative below. Floating-point numbers match neither test and are
  // refused.
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  if (v.is_number_integer()) {
    int64_t x = v.get<int64_t>();
    if (x < 0) return false;
    out = static_cast<uint64_t>(x);
    return true;
  }
  return false;
}

bool read_text(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// A null pointer stands for a missing member. On failure h may be partly filled, so callers drop
// it.
bool read_fields(const Json* kdf, const Json* it, const Json* salt, const Json* nonce, const Json* cipher,
                 const Json* chunk, LockHeader& h) {
  if (!kdf || !it || !salt || !nonce || !cipher || !chunk) return false;
  return read_text(*kdf, h.kdf) && read_u32(*it, h.iterations) && read_text(*salt, h.salt) &&
         read_text(*nonce, h.nonce) && read_text(*cipher, h.cipher) && read_u64(*chunk, h.chunk);
}

}  // namespace

// Decryption authenticates the stored header text and never rebuilds it through this function.
std::string lock_header_text(const LockHeader& h) {
  Json j = Json::object();
  j["kdf"] = h.kdf;
  j["iterations"] = h.iterations;
  j["salt"] = h.salt;
  j["nonce"] = h.nonce;
  j["cipher"] = h.cipher;
  j["chunk"] = h.chunk;
  return dump_json(j);
}

std::optional<LockHeader> parse_lock_header(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::nullopt;
  const Json& j = *parsed;
  LockHeader h;
  if (j.is_object()) {
    // The returned pointer refers into parsed and is valid only while that lives.
    auto get = [&](const char* k) -> const Json* {
      auto it = j.find(k);
      return it == j.end() ? nullptr : &*it;
    };
    if (!read_fields(get("kdf"), get("iterations"), get("salt"), get("nonce"), get("cipher"), get("chunk"), h))
      return std::nullopt;
    return h;
  }
  // The array form carries the values in the order lock_header_text writes them.
  if (j.is_array() && j.size() == 6) {
    if (!read_fields(&j[0], &j[1], &j[2], &j[3], &j[4], &j[5], h)) return std::nullopt;
    return h;
  }
  return std::nullopt;
}

// The file already exists when its path is returned, and removing it is up to the caller.
Result<fs::path> temp_backup_path(std::string_view tag) {
  const uint64_t ns = Env::process().unix_ns();
  return create_private_temp_file(
      "zudoze-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(ns) + "-", ".tmp");
}

Status seal_backup(const fs::path& plain, const fs::path& out, std::string_view password, uint32_t iterations,
                   uint64_t chunk, const FixedRandom* fixed) {
  UniqueFd in = open_fd(plain, O_RDONLY | O_CLOEXEC);
  if (in.get() < 0) return err(last_os_error());
  return seal_backup_fd(in.get(), out, password, iterations, chunk, fixed);
}

// Borrows plain, which must be seekable, and leaves it open.
Status seal_backup_fd(int plain, const fs::path& out, std::string_view password, uint32_t iterations, uint64_t chunk,
                      const FixedRandom* fixed) {
  if (iterations == 0 || chunk < kMinChunk || chunk > kMaxChunk) return err(kMsgEncryptFailed);
  std::string salt, nonce;
  if (fixed) {
    salt = fixed->salt;
    nonce = fixed->nonce;
    if (nonce.size() != 7) return err(kMsgEncryptFailed);
  } else {
    // A fresh salt gives each file its own key, so the counter can start at 0 every time.
    auto s = crypto::random_bytes(16);
    if (!s) return std::move(s).take_error();
    auto n = crypto::random_bytes(7);
    if (!n) return std::move(n).take_error();
    salt = std::move(*s);
    nonce = std::move(*n);
  }

  LockHeader h{"PBKDF2-SHA256",           iterations, base64_encode(salt), base64_encode(nonce),
               "AES-256-GCM STREAM-BE32", chunk};
  const std::string header = lock_header_text(h);
  std::string preamble(kMagic, 8);
  preamble += static_cast<char>(kFormatVersion);
  const uint32_t n = static_cast<uint32_t>(header.size());
  // Little-endian: a header of 300 bytes is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) preamble += static_cast<char>((n >> (8 * i)) & 0xff);
  preamble += header;

  // The stream takes the current offsets of both descriptors as its starting points, so the input
  // is rewound here and the output is left just past the preamble.
  if (::lseek(plain, 0, SEEK_SET) < 0) return err(last_os_error());
  UniqueFd o = open_fd(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (o.get() < 0) return err(last_os_error());
  if (!write_all(o.get(), reinterpret_cast<const uint8_t*>(preamble.data()), preamble.size()))
    return err(last_os_error());
  ::posix_fadvise(plain, 0, 0, POSIX_FADV_SEQUENTIAL);

  std::vector<std::unique_ptr<crypto::Gcm>> gcm;
  ChunkStream stream;
  stream.in = plain;
  stream.out = o.get();
  stream.read_size = static_cast<size_t>(chunk);
  // Encryption is in place, so each buffer needs room for the tag after the data. With the default
  // chunk, 1048576 bytes become 1048592, and chunk c starts at c times that size after the
  // preamble.
  stream.slot_size = static_cast<size_t>(chunk) + crypto::Gcm::kTagSize;
  stream.write_size = stream.slot_size;
  stream.early_writeback = true;
  // The stream finishes this before it calls any transform, so gcm needs no lock. There is one
  // context per worker because transform indexes by worker number.
  stream.prepare = [&] { gcm = worker_ciphers(password, salt, iterations, stream.workers); };
  stream.transform = [&](ChunkJob& job, size_t worker) -> Status {
    if (!job.last && job.counter == kLastCounter) return err(kMsgEncryptFailed);
    uint8_t iv[12];
    chunk_nonce(nonce, job.counter, job.last, iv);
    // With the preamble as associated data, changing any header byte makes every chunk fail to
    // open. An archive that is an exact multiple of the chunk size ends in an empty last chunk,
    // stored as a tag alone.
    if (!gcm[worker]->seal(iv, reinterpret_cast<const uint8_t*>(preamble.data()), preamble.size(), job.data, job.size,
                           job.data))
      return err(kMsgEncryptFailed);
    job.size += crypto::Gcm::kTagSize;
    return {};
  };
  auto sealed = run_chunk_stream(stream);
  if (!sealed) return sealed;
  if (::fsync(o.get()) != 0) return err(last_os_error());
  // Released first so the destructor does not close it again, and so a close error reaches the
  // caller.
  if (::close(o.release()) != 0) return err(last_os_error());
  return {};
}

Result<bool> is_encrypted_backup(const fs::path& path) {
  UniqueFd f = open_fd(path, O_RDONLY | O_CLOEXEC);
  if (f.get() < 0) return err(last_os_error());
  uint8_t head[8];
  ssize_t got = read_full_fd(f.get(), head, sizeof head);
  if (got < 0) return err(last_os_error());
  // A file shorter than eight bytes counts as not encrypted, not as an error.
  return got == 8 && std::memcmp(head, kMagic, 8) == 0;
}

Status decrypt_backup_to(const fs::path& path, std::string_view password, const fs::path& out,
                         const OpenLimits& limits) {
  UniqueFd in = open_fd(path, O_RDONLY | O_CLOEXEC);
  if (in.get() < 0) return err(last_os_error());

  uint8_t prefix[kPrefixSize];
  ssize_t got = read_full_fd(in.get(), prefix, kPrefixSize);
  if (got < 0) return err(last_os_error());
  if (got < static_cast<ssize_t>(kPrefixSize) || std::memcmp(prefix, kMagic, 8) != 0) return err(kMsgDamaged);
  // Checked before the length, since another version may lay out the following bytes differently.
  if (prefix[8] != kFormatVersion) return err(kMsgNewer);
  const uint32_t n = static_cast<uint32_t>(prefix[9]) | (static_cast<uint32_t>(prefix[10]) << 8) |
                     (static_cast<uint32_t>(prefix[11]) << 16) | (static_cast<uint32_t>(prefix[12]) << 24);
  // Bounds the allocation below before the length is used.
  if (n == 0 || n > kMaxHeaderLength) return err(kMsgDamaged);

  std::string preamble(reinterpret_cast<const char*>(prefix), kPrefixSize);
  preamble.resize(kPrefixSize + n);
  // The bytes are kept exactly as stored, because they are the associated data. This read also
  // leaves the offset at the first chunk, where the stream begins.
  got = read_full_fd(in.get(), reinterpret_cast<uint8_t*>(preamble.data()) + kPrefixSize, n);
  if (got < 0) return err(last_os_error());
  if (static_cast<uint32_t>(got) < n) return err(kMsgDamaged);

  auto header = parse_lock_header(std::string_view(preamble).substr(kPrefixSize));
  if (!header) return err(kMsgDamaged);
  auto salt = base64_decode(header->salt);
  if (!salt) return err(kMsgDamaged);
  auto nonce = base64_decode(header->nonce);
  if (!nonce) return err(kMsgDamaged);
  // These values come from the file, so they are bounded before use: the nonce size for
  // chunk_nonce, the iterations for the time spent deriving the key, the chunk for the size of
  // each worker's buffer.
  if (nonce->size() != 7 || header->iterations == 0 || header->iterations > limits.max_iterations ||
      header->chunk < kMinChunk || header->chunk > kMaxChunk)
    return err(kMsgDamaged);

  UniqueFd o = open_fd(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (o.get() < 0) return err(last_os_error());
  ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::vector<std::unique_ptr<crypto::Gcm>> gcm;
  ChunkStream stream;
  stream.in = in.get();
  stream.out = o.get();
  stream.read_size = static_cast<size_t>(header->chunk) + crypto::Gcm::kTagSize;
  stream.slot_size = stream.read_size;
  stream.write_size = static_cast<size_t>(header->chunk);
  const uint32_t iterations = header->iterations;
  stream.prepare = [&] { gcm = worker_ciphers(password, *salt, iterations, stream.workers); };
  stream.transform = [&](ChunkJob& job, size_t worker) -> Status {
    // A file cut exactly after a full chunk yields an empty last job, which is refused here. The
    // size test also keeps the subtraction below from wrapping.
    if ((!job.last && job.counter == kLastCounter) || job.size < crypto::Gcm::kTagSize) return err(kMsgWrongPassword);
    uint8_t iv[12];
    chunk_nonce(*nonce, job.counter, job.last, iv);
    // A failed tag cannot tell a wrong password from altered data, hence the one message for both.
    if (!gcm[worker]->open(iv, reinterpret_cast<const uint8_t*>(preamble.data()), preamble.size(), job.data, job.size,
                           job.data))
      return err(kMsgWrongPassword);
    job.size -= crypto::Gcm::kTagSize;
    return {};
  };
  // Chunks are written as each one verifies, so out may hold part of the archive when another
  // fails; its content counts only on success.
  Status result = run_chunk_stream(stream);
  // Closing by hand reports a close error, but never lets it replace an earlier stream error.
  const int fd = o.release();
  if (result.ok() && ::close(fd) != 0)
    result = err(last_os_error());
  else if (!result.ok())
    ::close(fd);
  return result;
}

Result<OpenedBackup> open_backup(const fs::path& path, const std::optional<std::string>& password,
                                 const OpenLimits& limits) {
  auto encrypted = is_encrypted_backup(path);
  if (!encrypted) return std::move(encrypted).take_error();
  // The archive is the caller's own file here, so the null guard keeps it from being removed.
  if (!*encrypted) return OpenedBackup{path, nullptr};
  if (!password || password->empty()) return err(kMsgPasswordNeeded);
  auto temp = temp_backup_path("restore");
  if (!temp) return std::move(temp).take_error();
  // Set up before decrypting, so a failure part way leaves no plaintext file behind.
  auto guard = std::make_unique<ScopedRemove>(*temp);
  auto st = decrypt_backup_to(path, *password, *temp, limits);
  if (!st) return std::move(st).take_error();  // the guard removes the temporary file
  return OpenedBackup{*temp, std::move(guard)};
}

}  // namespace zudoze::backup
