#include "common/curl_client.h"

#include <gtest/gtest.h>

#include <string>

#include "common/fs.h"

namespace {

// URLs are read the way a transfer reads them: the host after any user
// name and password, the scheme in lower case.
TEST(ParseUrl, Table) {
  struct Case {
    std::string url;
    bool any_scheme;
    bool readable;
    std::string scheme, host;
  } cases[] = {
      {"https://example.org/a", false, true, "https", "example.org"},
      {"HTTPS://Example.ORG/a", false, true, "https", "Example.ORG"},
      {"http://127.0.0.1:8080/x", false, true, "http", "127.0.0.1"},
      {"http://127.0.0.1@evil.example/x", false, true, "http", "evil.example"},
      {"http://[::1]/x", false, true, "http", "[::1]"},
      {"not a url", false, false, "", ""},
      {"myscheme://host/x", true, true, "myscheme", "host"},
  };
  for (const auto& c : cases) {
    auto parsed = zudoze::parse_url(c.url, c.any_scheme);
    ASSERT_EQ(parsed.has_value(), c.readable) << c.url;
    if (!parsed) continue;
    EXPECT_EQ(parsed->scheme, c.scheme) << c.url;
    EXPECT_EQ(parsed->host, c.host) << c.url;
    EXPECT_FALSE(parsed->normal.empty()) << c.url;
  }
}

// File times before 1970 read as 0 rather than wrapping round.
TEST(TimespecMs, Table) {
  struct Case {
    struct timespec t;
    uint64_t want;
  } cases[] = {
      {{0, 0}, 0},
      {{1, 999'999'999}, 1999},
      {{1'700'000'000, 123'456'789}, 1'700'000'000'123},
      {{-1, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(zudoze::timespec_ms(c.t), c.want) << c.t.tv_sec;
}

}  // namespace
