/*
 * Tests sealing a backup with a password and opening it again. The fixture writes a plain file,
 * seals it with fixed random bytes and few key rounds, and opens it through a helper that returns
 * the plaintext or the error. One test pins the exact bytes: an 8-byte mark, a version byte, a
 * 4-byte header length, a JSON header and then the sealed chunks. Others damage such a file piece
 * by piece, or build one with the separate writer foreign_seal to see which header forms are
 * accepted.
 */
#include "backup/backup_file.h"

#include <gtest/gtest.h>

#include "backup/test_support.h"
#include "common/base64.h"
#include "crypto/crypto.h"

namespace zudoze::backup {
namespace {

using namespace testing;

// A fixed 16-byte salt and 7-byte nonce replace the random ones, so sealing the same data gives
// the same file each time; the known answer below depends on it.
const FixedRandom kZeroRandom{std::string(16, '\0'), std::string(7, '\0')};
// Few rounds keep the tests quick. The count is stored in the header, so opening needs no matching
// argument.
constexpr uint32_t kFastRounds = 1000;

class BackupFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path plain = dir / "plain.zip";
  fs::path sealed = dir / "sealed.zudoze";

  // Each call overwrites both `plain` and `sealed`, so a test that needs the earlier bytes must
  // read them first. A failed ASSERT leaves just this helper, and the calling test goes on.
  void seal(const std::string& data, uint32_t rounds = kFastRounds, uint64_t chunk = kWriteChunk,
            const std::string& password = "pw") {
    put(plain, data);
    auto st = seal_backup(plain, sealed, password, rounds, chunk, &kZeroRandom);
    ASSERT_TRUE(st.ok()) << st.error();
  }
  // Opens `path`; on success returns the plaintext.
  Result<std::string> open(const fs::path& path, const std::string& password = "pw") {
    auto r = open_backup(path, password);
    if (!r) return std::move(r).take_error();
    // The text is read while `r` is alive, because a decrypted copy is deleted along with the
    // result.
    return get(r->archive);
  }
};

TEST_F(BackupFileTest, KnownAnswerHello) {
  seal("hello", 600000, 1048576, "correct horse");
  const std::string file = get(sealed);
  const std::string header =
      R"({"kdf":"PBKDF2-SHA256","iterations":600000,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","nonce":"AAAAAAAAAA==",)"
      R"("cipher":"AES-256-GCM STREAM-BE32","chunk":1048576})";
  // 13 is 8 mark bytes, 1 version byte and 4 length bytes; 21 is the 5 bytes of "hello" and a
  // 16-byte tag.
  ASSERT_EQ(file.size(), 13 + header.size() + 21);
  EXPECT_EQ(file.substr(0, 8), "ZUDOZEBK");
  EXPECT_EQ(file[8], 1);
  // The length is little-endian. Each byte goes through uint8_t first, since a negative char would
  // be sign-extended and spoil the higher bits.
  const uint32_t n = static_cast<uint8_t>(file[9]) | (static_cast<uint8_t>(file[10]) << 8) |
                     (static_cast<uint8_t>(file[11]) << 16) | (static_cast<uint8_t>(file[12]) << 24);
  EXPECT_EQ(n, header.size());
  EXPECT_EQ(file.substr(13, n), header);
  // A round trip would still pass if sealing and opening changed in the same way; this fixed body
  // would not, as it depends on the key derivation, the nonce layout and the authenticated header.
  EXPECT_EQ(hex(file.substr(13 + n)), "8209e5b8e8ca2a3f8c06494cfe6e0670af4c3980b4");
  auto back = open(sealed, "correct horse");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, "hello");
  auto wrong = open(sealed, "correct horsf");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), kShownWrongPassword);
}

TEST_F(BackupFileTest, ChunkEdgesRoundTrip) {
  const uint64_t chunk = kWriteChunk;
  // A chunk shorter than the full size marks the end, so data that fills its chunks exactly is
  // followed by an empty one that is just a tag. Hence `chunk` bytes give chunk + 16 + 16, and
  // empty data still gives 16.
  struct Case {
    size_t size;
    size_t body;  // sealed body length
  } cases[] = {
      {0, 16},
      {chunk - 1, chunk - 1 + 16},
      {chunk, chunk + 16 + 16},
      {2 * chunk + 5, 2 * (chunk + 16) + 5 + 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string data = pattern(c.size, static_cast<uint32_t>(c.size));
    seal(data);
    const std::string file = get(sealed);
    // Two of the four length bytes are enough here, because these headers are far shorter than
    // 65536 bytes.
    const size_t header = static_cast<uint8_t>(file[9]) | (static_cast<uint8_t>(file[10]) << 8);
    EXPECT_EQ(file.size() - 13 - header, c.body);
    auto back = open(sealed);
    ASSERT_TRUE(back.ok()) << back.error();
    // Compared as a boolean so that a failure does not print the whole data.
    EXPECT_TRUE(*back == data);
  }
}

TEST_F(BackupFileTest, SealingTwiceDiffers) {
  put(plain, "same");
  // No fixed random source is passed here, so salt and nonce are fresh and equal data under an
  // equal password must still give different files.
  ASSERT_TRUE(seal_backup(plain, dir / "a", "pw", kFastRounds, kWriteChunk).ok());
  ASSERT_TRUE(seal_backup(plain, dir / "b", "pw", kFastRounds, kWriteChunk).ok());
  EXPECT_NE(get(dir / "a"), get(dir / "b"));
  auto a = open(dir / "a");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(*a, "same");
}

// Every way a sealed file can be damaged, and the one message each gives.
TEST_F(BackupFileTest, TamperedFilesNeverOpen) {
  // 1024 is the smallest chunk size accepted; 1023 is refused below. Two full chunks and 5 bytes
  // make three sealed chunks, so the cut at a chunk boundary leaves a whole chunk that was not
  // sealed as the last.
  const uint64_t chunk = 1024;
  seal(pattern(2 * chunk + 5), kFastRounds, chunk);
  const std::string good = get(sealed);
  // Offset of the first sealed byte, just past the header.
  const size_t header_end = 13 + (static_cast<uint8_t>(good[9]) | (static_cast<uint8_t>(good[10]) << 8));
  // Changes the lowest bit of one byte in a copy. flip(8) turns version 1 into 0. flip(20) hits
  // header byte 20 - 13 = 7, the quote that opens the "kdf" value, which becomes "#" and breaks
  // the JSON.
  auto flip = [&](size_t at) {
    std::string s = good;
    s[at] ^= 0x01;
    return s;
  };
  // Rewrites the length field and leaves the rest alone. 65537 is just above the limit; 65536 is
  // allowed, so that case fails because the file is too short to hold such a header.
  auto with_length = [&](uint32_t n) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[9 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return s;
  };
  // Puts another header, with its correct length, before the original body. The body was sealed
  // with the old header, so a header that got through parsing would end in the wrong-password
  // message; kShownDamaged therefore shows that the header itself was refused.
  auto with_header = [&](const std::string& h) {
    std::string s = good.substr(0, 9);
    const uint32_t n = static_cast<uint32_t>(h.size());
    for (int i = 0; i < 4; ++i) s += static_cast<char>((n >> (8 * i)) & 0xff);
    return s + h + good.substr(header_end);
  };
  const std::string salt = base64_encode(std::string(16, '\0'));
  // The message follows the stage that fails. A version other than 1, even 0, reads as newer; a
  // header that cannot be read or is out of range reads as damaged. Once the header is accepted,
  // altered bytes and a wrong password both show up as a failed tag and cannot be told apart, so
  // they share one message.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"header letter changed",
       [&] {
         // The cipher's name changes but the JSON stays readable, so it is the authentication of
         // the header that catches this.
         std::string s = good;
         s[s.find("STREAM")] = 'X';
         return s;
       }(),
       kShownWrongPassword},
      {"bit in the version byte", flip(8), kShownNewer},
      {"bit in the header's syntax", flip(20), kShownDamaged},
      {"bit in the first chunk", flip(header_end + 3), kShownWrongPassword},
      {"bit in the last tag", flip(good.size() - 1), kShownWrongPassword},
      {"truncated by 1", good.substr(0, good.size() - 1), kShownWrongPassword},
      {"truncated by 16", good.substr(0, good.size() - 16), kShownWrongPassword},
      {"ends after the header", good.substr(0, header_end), kShownWrongPassword},
      {"cut at a chunk boundary", good.substr(0, header_end + chunk + 16), kShownWrongPassword},
      {"one byte appended", good + "x", kShownWrongPassword},
      {"version 0",
       [&] {
         std::string s = good;
         s[8] = 0;
         return s;
       }(),
       kShownNewer},
      {"version 2",
       [&] {
         std::string s = good;
         s[8] = 2;
         return s;
       }(),
       kShownNewer},
      {"header length 0", with_length(0), kShownDamaged},
      {"header length 65537", with_length(65537), kShownDamaged},
      {"header longer than the file", with_length(65536), kShownDamaged},
      {"shorter than 13 bytes", good.substr(0, 12), kShownDamaged},
      {"repeated member",
       with_header(R"({"kdf":"PBKDF2-SHA256","iterations":1000,"iterations":1000,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAAAA==","cipher":"c","chunk":1024})"),
       kShownDamaged},
      {"missing chunk",
       with_header(R"({"kdf":"k","iterations":1000,"salt":")" + salt + R"(","nonce":"AAAAAAAAAA==","cipher":"c"})"),
       kShownDamaged},
      {"iterations 0",
       with_header(R"({"kdf":"k","iterations":0,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAAAA==","cipher":"c","chunk":1024})"),
       kShownDamaged},
      {"iterations above the limit",
       with_header(R"({"kdf":"k","iterations":4294967295,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAAAA==","cipher":"c","chunk":1024})"),
       kShownDamaged},
      {"nonce of 6 bytes",
       with_header(R"({"kdf":"k","iterations":1000,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAA","cipher":"c","chunk":1024})"),
       kShownDamaged},
      {"nonce of 8 bytes",
       with_header(R"({"kdf":"k","iterations":1000,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAAAAA=","cipher":"c","chunk":1024})"),
       kShownDamaged},
      {"chunk 1023",
       with_header(R"({"kdf":"k","iterations":1000,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAAAA==","cipher":"c","chunk":1023})"),
       kShownDamaged},
      {"chunk 67108865",
       with_header(R"({"kdf":"k","iterations":1000,"salt":")" + salt +
                   R"(","nonce":"AAAAAAAAAA==","cipher":"c","chunk":67108865})"),
       kShownDamaged},
      {"salt with white space",
       with_header(
           R"({"kdf":"k","iterations":1000,"salt":"AAAA AAAA","nonce":"AAAAAAAAAA==","cipher":"c","chunk":1024})"),
       kShownDamaged},
      {"text after the header",
       with_header(lock_header_text(LockHeader{"k", 1000, salt, "AAAAAAAAAA==", "c", 1024}) + "x"), kShownDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bad = dir / "bad.zudoze";
    put(bad, c.bytes);
    auto r = open(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
  // Nothing decrypted is left behind by any of them.
  auto tmp = private_temp_dir();
  ASSERT_TRUE(tmp.ok());
  // The process id in the prefix keeps copies made by other test processes out of the check. rfind
  // with position 0 tests whether the name starts with the prefix, and npos means it does not.
  for (auto& e : fs::directory_iterator(*tmp))
    EXPECT_EQ(e.path().filename().string().rfind("zudoze-restore-" + std::to_string(::getpid()) + "-", 0),
              std::string::npos)
        << e.path();
}

// A second, independent writer of the format, built from the primitives:
// files from any correct writer must open, whatever the header's layout.
std::string foreign_seal(const std::string& header, const std::string& data, uint64_t chunk,
                         const std::string& password, uint32_t rounds, const std::string& salt) {
  // Collects everything that stands before the body. These bytes are also the additional data of
  // each chunk's tag, which ties the chunks to this exact header.
  std::string pre = "ZUDOZEBK";
  pre += '\x01';
  const uint32_t n = static_cast<uint32_t>(header.size());
  for (int i = 0; i < 4; ++i) pre += static_cast<char>((n >> (8 * i)) & 0xff);
  pre += header;
  crypto::Gcm gcm(crypto::pbkdf2_sha256(password, salt, rounds));
  std::string out = pre;
  size_t off = 0;
  uint32_t counter = 0;
  // Takes up to `chunk` bytes per turn and stops after the first short one. 3000 bytes with chunk
  // 1024 give 1024, 1024 and 952 under counters 0, 1 and 2; an exact multiple would end with an
  // empty chunk.
  for (;;) {
    const size_t len = std::min<size_t>(chunk, data.size() - off);
    const bool last = len < chunk;
    // Bytes 0 to 6 are the nonce, left at zero here, so the header passed in must carry a zero
    // nonce too. Bytes 7 to 10 hold the counter, high byte first, and byte 11 marks the last
    // chunk. No two chunks under one key share an iv, and a moved chunk or an early end fails its
    // tag.
    uint8_t iv[12] = {0};
    iv[7] = static_cast<uint8_t>(counter >> 24);
    iv[8] = static_cast<uint8_t>(counter >> 16);
    iv[9] = static_cast<uint8_t>(counter >> 8);
    iv[10] = static_cast<uint8_t>(counter);
    iv[11] = last ? 1 : 0;
    // GCM output is as long as its input, with 16 more bytes for the tag.
    std::string sealed(len + 16, '\0');
    EXPECT_TRUE(gcm.seal(iv, reinterpret_cast<const uint8_t*>(pre.data()), pre.size(),
                         reinterpret_cast<const uint8_t*>(data.data()) + off, len,
                         reinterpret_cast<uint8_t*>(sealed.data())));
    out += sealed;
    off += len;
    if (last) break;
    ++counter;
  }
  return out;
}

TEST_F(BackupFileTest, HeaderFormsThatOpen) {
  const std::string salt = base64_encode(std::string(16, '\0'));
  const std::string data = pattern(3000);
  std::string padded = lock_header_text(LockHeader{"k", 1000, salt, "AAAAAAAAAA==", "c", 1024});
  padded.resize(65536, ' ');  // the largest header length accepted
  // In turn: members in another order, an unknown extra member, the fields as an array in fixed
  // order, and blanks after the JSON. The names given for "kdf" and "cipher" are arbitrary, so the
  // reader does not insist on its own.
  const std::string headers[] = {
      R"({"chunk":1024,"cipher":"x","nonce":"AAAAAAAAAA==","salt":")" + salt + R"(","iterations":1000,"kdf":"y"})",
      R"({"kdf":"k","iterations":1000,"salt":")" + salt +
          R"(","nonce":"AAAAAAAAAA==","cipher":"c","chunk":1024,"note":[1,2]})",
      R"(["k",1000,")" + salt + R"(","AAAAAAAAAA==","c",1024])",
      padded,
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.substr(0, 80));
    // Rounds, salt and chunk size must repeat what the header says, because the reader takes them
    // from there.
    put(dir / "foreign.zudoze", foreign_seal(h, data, 1024, "pw", 1000, std::string(16, '\0')));
    auto back = open(dir / "foreign.zudoze");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(*back == data);
  }
  // An empty salt is allowed; so is the largest chunk (a short file needs
  // only its last chunk).
  put(dir / "foreign.zudoze",
      foreign_seal(R"({"kdf":"k","iterations":7,"salt":"","nonce":"AAAAAAAAAA==","cipher":"c","chunk":67108864})", data,
                   67108864, "pw", 7, ""));
  auto big = open(dir / "foreign.zudoze");
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_TRUE(*big == data);

  // The array form needs exactly six fields: both five and seven are refused.
  EXPECT_FALSE(parse_lock_header(R"(["k",1000,"","AAAAAAAAAA==","c"])").has_value());
  EXPECT_FALSE(parse_lock_header(R"(["k",1000,"","AAAAAAAAAA==","c",1024,7])").has_value());
  EXPECT_FALSE(
      parse_lock_header(R"({"kdf":"k","iterations":-1,"salt":"","nonce":"","cipher":"c","chunk":1})").has_value());
  EXPECT_FALSE(
      parse_lock_header(R"({"kdf":"k","iterations":1.5,"salt":"","nonce":"","cipher":"c","chunk":1})").has_value());
  EXPECT_FALSE(
      parse_lock_header(R"({"kdf":null,"iterations":1,"salt":"","nonce":"","cipher":"c","chunk":1})").has_value());
}

TEST_F(BackupFileTest, PlainFilesAndPasswords) {
  // Shorter than the 8-byte mark, which means "not encrypted" and not a read error.
  put(dir / "short", "ZUDOZE");
  put(dir / "plain.zip", "PK\x03\x04 whatever");
  auto a = is_encrypted_backup(dir / "short");
  ASSERT_TRUE(a.ok());
  EXPECT_FALSE(*a);
  // A file without the mark is passed through: the password is not used, the path comes back
  // unchanged and there is no temporary copy to remove.
  auto b = open_backup(dir / "plain.zip", std::string("ignored"));
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b->archive, dir / "plain.zip");
  EXPECT_EQ(b->temp, nullptr);
  seal("x");
  // A missing password and an empty one get the same request for a password, not the
  // wrong-password message.
  for (const std::optional<std::string>& pw : {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto r = open_backup(sealed, pw);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), kShownPasswordNeeded);
  }
  // A file that cannot be opened is an error, so it is not mistaken for a plain backup.
  auto missing = is_encrypted_backup(dir / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos);
}

TEST_F(BackupFileTest, DecryptedCopyIsPrivateAndRemoved) {
  seal("secret");
  fs::path temp;
  {
    // The inner block ends the life of `r`, which owns the decrypted copy; the path is kept
    // outside so the test can check that the file is gone.
    auto r = open_backup(sealed, std::string("pw"));
    ASSERT_TRUE(r.ok()) << r.error();
    temp = r->archive;
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    // Mode 0600 on the copy and 0700 on its folder shut out other users while the plaintext is on
    // disk.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(temp.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(fs::exists(temp));
}

}  // namespace
}  // namespace zudoze::backup
