/*
 * Compares the configuration built into the program, as app_info() returns it, with fixed
 * expectations, so a deliberate change of that configuration has to be repeated here.
 */
#include <gtest/gtest.h>

#include "common/base64.h"
#include "host/core/plugin_config.h"

namespace zudoze::host {
namespace {

TEST(BuiltInConfiguration, IdentityAndTheThreePluginSettings) {
  const AppInfo& a = app_info();
  EXPECT_EQ(a.product_name, "Zudoze");
  EXPECT_EQ(a.version, "1.11.1");
  EXPECT_EQ(a.identifier, "com.diridedovu.zudoze");

  std::vector<std::string> keys;
  for (const auto& [k, v] : a.plugins.items()) keys.push_back(k);
  // Comparing the whole key list also catches a section that was added, not just one that was
  // lost.
  EXPECT_EQ(keys, (std::vector<std::string>{"deep-link", "fs", "updater"}));

  const Json& link = a.plugins["deep-link"];
  EXPECT_EQ(link["desktop"]["schemes"], Json::array({"zudoze"}));
  ASSERT_EQ(link["mobile"].size(), 1u);
  EXPECT_EQ(link["mobile"][0]["appLink"], false);
  ASSERT_EQ(link["mobile"][0]["scheme"].size(), 1u);
  EXPECT_EQ(link["mobile"][0]["scheme"][0].get<std::string>().size(), 72u);

  EXPECT_EQ(a.plugins["fs"]["requireLiteralLeadingDot"], false);

  const Json& up = a.plugins["updater"];
  std::vector<std::string> up_keys;
  for (const auto& [k, v] : up.items()) up_keys.push_back(k);
  EXPECT_EQ(up_keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  ASSERT_EQ(up["endpoints"].size(), 1u);
  const std::string endpoint = up["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/latest.json")) << endpoint;
  EXPECT_EQ(up["windows"]["installMode"], "passive");
  // The key's form: base64 of a two-line minisign public-key file.
  const std::string pubkey = up["pubkey"];
  // The decoded file has 56 + 1 + 56 + 1 = 114 bytes, and base64 turns 3 bytes into 4 characters:
  // 114 / 3 * 4 = 152, without padding.
  EXPECT_EQ(pubkey.size(), 152u);
  auto file = base64_decode(pubkey);
  ASSERT_TRUE(file.ok());
  auto nl = file->find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(nl, 56u);
  EXPECT_TRUE(file->starts_with("untrusted comment: "));
  EXPECT_EQ(file->size(), 56u + 1 + 56 + 1);
  // The newline is at index 56, so the second line starts at 57; its 56 characters decode to 42
  // bytes.
  auto key = base64_decode(file->substr(57, 56));
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->size(), 42u);
  EXPECT_TRUE(key->starts_with("Ed"));
}

}  // namespace
}  // namespace zudoze::host
