/*
 * Exercises the password envelope from encryption through reading to decryption. Text goes through
 * encrypt_envelope_with, where the test chooses salt and iv, or encrypt_envelope, which draws its
 * own. The JSON is then turned into a record by read_encrypted_backup, which checks shape and
 * number ranges, and decrypt_envelope checks the contents. Failures are compared by their exact
 * text, so the tests also fix which check comes first when several members are bad. The generator
 * of passphrases is tested at the end.
 */
#include "backup/envelope.h"

#include <gtest/gtest.h>

#include "backup/backup_file.h"
#include "backup/test_support.h"
#include "common/base64.h"

namespace zudoze::backup {
namespace {

using namespace testing;

Json parse(const std::string& text) { return Json::parse(text); }

// With salt and iv given, the output is repeatable and can be compared as a whole, which fixes
// member order, indentation and encoding as well as the cipher's result. The data is 7 bytes of
// text plus a 16-byte tag, 23 bytes in all, hence 32 base64 characters with one "=".
TEST(EnvelopeTest, KnownAnswer) {
  auto text = encrypt_envelope_with(R"({"a":1})", "correct horse", std::string(16, '\0'), std::string(12, '\0'));
  ASSERT_TRUE(text.ok()) << text.error();
  const std::string expected =
      "{\n"
      "  \"app\": \"zudoze\",\n"
      "  \"kind\": \"zudoze-config-backup-encrypted\",\n"
      "  \"version\": 1,\n"
      "  \"kdf\": \"PBKDF2-SHA256\",\n"
      "  \"iterations\": 600000,\n"
      "  \"salt\": \"AAAAAAAAAAAAAAAAAAAAAA==\",\n"
      "  \"iv\": \"AAAAAAAAAAAAAAAA\",\n"
      "  \"cipher\": \"AES-GCM\",\n"
      "  \"data\": \"Wdoglk0PYAodFY7kWXgpKe10ppyW2QM=\"\n"
      "}";
  EXPECT_EQ(*text, expected);
  auto env = read_encrypted_backup(parse(*text));
  ASSERT_TRUE(env.ok()) << env.error();
  auto plain = decrypt_envelope(*env, "correct horse");
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, R"({"a":1})");
  // An iterations of 0 stands for 600000.
  env->iterations = 0;
  plain = decrypt_envelope(*env, "correct horse");
  ASSERT_TRUE(plain.ok()) << plain.error();
  // The descriptive members are not compared with anything.
  env->app = env->kind = env->kdf = env->cipher = "other";
  env->version = 9;
  EXPECT_TRUE(decrypt_envelope(*env, "correct horse").ok());
  auto wrong = decrypt_envelope(*env, "correct horsE");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), kShownWrongPassword);
}

// An empty text and an empty password are both valid input. Two calls with equal arguments must
// still differ in salt and iv.
TEST(EnvelopeTest, FreshRandomnessAndEmptyTexts) {
  auto a = encrypt_envelope("", "");
  auto b = encrypt_envelope("", "");
  ASSERT_TRUE(a.ok() && b.ok());
  const Json ja = parse(*a), jb = parse(*b);
  EXPECT_NE(ja["salt"], jb["salt"]);
  EXPECT_NE(ja["iv"], jb["iv"]);
  EXPECT_EQ(ja["data"].get<std::string>().size(), 24u);  // the bare tag
  auto env = read_encrypted_backup(ja);
  ASSERT_TRUE(env.ok());
  auto plain = decrypt_envelope(*env, "");
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, "");
}

// A valid envelope for the damage cases to start from. Its 16-byte salt encodes to 22 characters
// and "==", and its data, 2 bytes of text and the tag, to 24 characters without padding.
EncryptedBackup sample() {
  auto text = encrypt_envelope_with("hi", "pw", std::string(16, '\x01'), std::string(12, '\x02'));
  return *read_encrypted_backup(Json::parse(*text));
}

TEST(EnvelopeTest, DamagedMembers) {
  const EncryptedBackup good = sample();
  // Each `edit` spoils a copy of the good envelope and `message` is the exact failure expected.
  // Rows with two faults show which check runs first.
  struct Case {
    const char* what;
    void (*edit)(EncryptedBackup&);
    const char* message;
  } cases[] = {
      {"salt and data undecodable",
       [](EncryptedBackup& e) {
         // Salt and data are both bad, and the salt must be the one reported.
         e.salt = "!";
         e.data = "!";
       },
       "Backup file is damaged (salt)."},
      {"iv undecodable", [](EncryptedBackup& e) { e.iv = "AAA"; }, "Backup file is damaged (iv)."},
      {"data undecodable with a 16-byte iv",
       [](EncryptedBackup& e) {
         // This iv decodes but has the wrong length. The expected message names the data, so all
         // three members are decoded before the iv's length is judged.
         e.iv = base64_encode(std::string(16, 'x'));
         e.data = "A===";
       },
       "Backup file is damaged (data)."},
      {"iv of 16 bytes", [](EncryptedBackup& e) { e.iv = base64_encode(std::string(16, 'x')); },
       "Backup file is damaged (iv length)."},
      {"salt without padding",
       [](EncryptedBackup& e) {
         // Removes the two "=" that end the encoding of 16 bytes; unpadded base64 must be refused,
         // not completed.
         e.salt.pop_back();
         e.salt.pop_back();
       },
       "Backup file is damaged (salt)."},
      {"data with white space", [](EncryptedBackup& e) { e.data = " " + e.data; }, "Backup file is damaged (data)."},
      {"data shorter than the tag", [](EncryptedBackup& e) { e.data = base64_encode(std::string(15, 'x')); },
       kShownWrongPassword},
      {"data changed", [](EncryptedBackup& e) { e.data[0] = e.data[0] == 'A' ? 'B' : 'A'; }, kShownWrongPassword},
      {"empty salt decodes and fails on the tag", [](EncryptedBackup& e) { e.salt = ""; }, kShownWrongPassword},
      {"iterations above the limit", [](EncryptedBackup& e) { e.iterations = 4000000000u; },
       "Backup file is damaged (iterations)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, so that one edit does not carry over into the next.
    EncryptedBackup e = good;
    c.edit(e);
    auto r = decrypt_envelope(e, "pw");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
  }
}

// Encryption takes bytes that are not UTF-8, and the refusal comes on decryption. The password is
// right here, so the message must differ from the one for a wrong password.
TEST(EnvelopeTest, NotUtf8Inside) {
  auto text = encrypt_envelope_with("\xff\xfe", "pw", std::string(16, '\0'), std::string(12, '\0'));
  auto r = decrypt_envelope(*read_encrypted_backup(Json::parse(*text)), "pw");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Backup contents are not valid UTF-8.");
}

TEST(EnvelopeTest, RecordReader) {
  // Salt, iv and data are empty and still accepted: the reader checks types and ranges, and leaves
  // decoding to decrypt_envelope.
  const std::string full =
      R"({"app":"a","kind":"k","version":1,"kdf":"d","iterations":5,"salt":"","iv":"","cipher":"c","data":""})";
  // The accepted rows carry the same values as an object, as an object in reverse order with an
  // unknown key, and as an array of nine. The u32 limit is tried one past its end: 4294967296 is 2
  // to the power 32.
  struct Case {
    std::string json;
    std::string error;  // empty: accepted
  } cases[] = {
      {full, ""},
      {R"({"data":"","cipher":"c","iv":"","salt":"","iterations":5,"kdf":"d","version":1,"kind":"k","app":"a","x":[]})",
       ""},
      {R"(["a","k",1,"d",5,"","","c",""])", ""},
      {R"(["a","k",1,"d",5,"","","c"])", "invalid length 8, expected struct EncryptedBackup with 9 elements"},
      {R"(["a","k",1,"d",5,"","","c","",""])", "invalid length 10, expected fewer elements in array"},
      {R"("text")", "invalid type: string \"text\", expected struct EncryptedBackup"},
      {"null", "invalid type: null, expected struct EncryptedBackup"},
      {R"({"app":"a","kind":"k","version":1,"kdf":"d","iterations":5,"salt":"","iv":"","data":""})",
       "missing field `cipher`"},
      {R"({"app":"a","kind":"k","version":-1,"kdf":"d","iterations":5,"salt":"","iv":"","cipher":"c","data":""})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"app":"a","kind":"k","version":1,"kdf":"d","iterations":4294967296,"salt":"","iv":"","cipher":"c","data":""})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"app":"a","kind":"k","version":1.5,"kdf":"d","iterations":5,"salt":"","iv":"","cipher":"c","data":""})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"app":null,"kind":"k","version":1,"kdf":"d","iterations":5,"salt":"","iv":"","cipher":"c","data":""})",
       "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = read_encrypted_backup(nlohmann::json::parse(c.json));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      // Each accepted form has 5 and "c" in these members, so a value read from the wrong array
      // position or key would show here.
      EXPECT_EQ(r->iterations, 5u);
      EXPECT_EQ(r->cipher, "c");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// The allowed set has 64 characters, so each one can carry 6 bits, 192 for the 32. A wrong
// character may be missing from a single draw, hence the repetition.
TEST(EnvelopeTest, Passphrase) {
  for (int i = 0; i < 20; ++i) {
    auto p = new_passphrase();
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p->size(), 32u);
    EXPECT_EQ(p->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
  }
  EXPECT_NE(*new_passphrase(), *new_passphrase());
}

}  // namespace
}  // namespace zudoze::backup
