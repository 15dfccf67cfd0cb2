// Writes seed inputs for the two fuzz targets:
//   fuzz_seed_gen <backup-seed-dir> <envelope-seed-dir>
#include <cstdio>
#include <fstream>
#include <string>

#include "backup/backup_file.h"
#include "backup/envelope.h"
#include "common/base64.h"
#include "crypto/crypto.h"
#include "fuzz_limits.h"

namespace {

using namespace zudoze;

// Writes a small starting corpus: sealed backup files go into the first directory, encrypted
// envelopes into the second. Both use the password shared with the fuzz targets and very low round
// counts, so the targets can get as far as decrypting. main runs straight through, taking content
// from bytes and envelope and handing it to put, then adds a few hand-made plain, cut-off and
// malformed inputs.
void put(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string bytes(size_t n) {
  std::string s(n, '\0');
  // The cast keeps the low eight bits: 7, 38, 69 and so on, repeating after 256 bytes.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

std::string envelope(const std::string& plain, uint32_t rounds, bool as_array) {
  const std::string salt(16, '\x05'), iv(12, '\x09');
  crypto::Gcm gcm(crypto::pbkdf2_sha256(fuzzing::kPassword, salt, rounds));
  // GCM appends a 16-byte tag, so the 7 bytes of {"a":1} seal to 23.
  std::string sealed(plain.size() + 16, '\0');
  gcm.seal(reinterpret_cast<const uint8_t*>(iv.data()), nullptr, 0, reinterpret_cast<const uint8_t*>(plain.data()),
           plain.size(), reinterpret_cast<uint8_t*>(sealed.data()));
  backup::EncryptedBackup e{"zudoze",
                            "zudoze-config-backup-encrypted",
                            1,
                            "PBKDF2-SHA256",
                            rounds,
                            base64_encode(salt),
                            base64_encode(iv),
                            "AES-GCM",
                            base64_encode(sealed)};
  if (!as_array) return backup::envelope_text(e);
  // The array form carries no names, so the order of the values is what identifies them.
  Json a = Json::array({e.app, e.kind, e.version, e.kdf, e.iterations, e.salt, e.iv, e.cipher, e.data});
  return a.dump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <backup-seed-dir> <envelope-seed-dir>\n", argv[0]);
    return 2;
  }
  const fs::path backups = argv[1], envelopes = argv[2];
  fs::create_directories(backups);
  fs::create_directories(envelopes);
  const fs::path plain = backups / ".plain";
  int n = 0;
  for (size_t size : {0, 5, 1023, 1024, 2100}) {
    put(plain, bytes(size));
    const fs::path out = backups / ("seed-" + std::to_string(n++));
    // Rounds come out as 1, 3, 1, 2, 1, below kMaxRounds; the sizes lie around the 1024 passed
    // last.
    auto st = backup::seal_backup(plain, out, fuzzing::kPassword, 1 + static_cast<uint32_t>(size % 3), 1024);
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().c_str());
      return 1;
    }
  }
  // The scratch input lies in the seed directory and would otherwise become a seed itself.
  fs::remove(plain);
  // 22 bytes: the end record of an empty ZIP archive.
  put(backups / "seed-plain-zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  put(backups / "seed-short", "ZUDOZEBK");

  put(envelopes / "seed-object", envelope("{\"a\":1}", 1, false));
  put(envelopes / "seed-array", envelope("", 2, true));
  // Decrypts properly, but the byte 0xff is not valid UTF-8.
  put(envelopes / "seed-not-utf8", envelope("\xff", 1, false));
  put(envelopes / "seed-bad-b64",
      R"({"app":"a","kind":"k","version":1,"kdf":"d","iterations":1,"salt":"AA=","iv":"","cipher":"c","data":""})");
  return 0;
}
