// The key derivation on its own, beside the published vectors and OpenSSL.
#include "crypto/crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace zudoze {
namespace {

// The key derivation beside the published vectors and beside OpenSSL's own
// routine, for passwords longer than a hash block and for empty inputs.
TEST(KeyDerivation, AgreesWithTheVectorsAndTheLibrary) {
  EXPECT_EQ(crypto::to_hex(crypto::pbkdf2_sha256("password", "salt", 1).data(), 32),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(crypto::to_hex(crypto::pbkdf2_sha256("password", "salt", 2).data(), 32),
            "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
  EXPECT_EQ(crypto::to_hex(crypto::pbkdf2_sha256("password", "salt", 4096).data(), 32),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  const std::string long_password(100, 'p');
  struct Case {
    std::string password, salt;
    uint32_t rounds;
  } cases[] = {{"", "salt", 3},
               {"pw", "", 5},
               {std::string(64, 'x'), "s", 2},
               {std::string(65, 'x'), "s", 2},
               {long_password, std::string(40, '\x01'), 1000},
               {"p\xC3\xA4ss word", "0123456789abcdef", 777}};
  for (const auto& c : cases) {
    unsigned char want[32];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(c.password.data(), static_cast<int>(c.password.size()),
                                reinterpret_cast<const unsigned char*>(c.salt.data()), static_cast<int>(c.salt.size()),
                                static_cast<int>(c.rounds), EVP_sha256(), 32, want),
              1);
    EXPECT_EQ(crypto::to_hex(crypto::pbkdf2_sha256(c.password, c.salt, c.rounds).data(), 32), crypto::to_hex(want, 32))
        << c.password.size() << " " << c.salt.size() << " " << c.rounds;
  }
}

}  // namespace
}  // namespace zudoze
