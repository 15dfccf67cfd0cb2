#include "common/http_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpReasonPhrase, Table) {
  struct Case {
    long code;
    std::string phrase;
  } cases[] = {{200, "OK"},
               {203, "Non Authoritative Information"},
               {206, "Partial Content"},
               {404, "Not Found"},
               {416, "Range Not Satisfiable"},
               {418, "I'm a teapot"},
               {511, "Network Authentication Required"},
               {0, ""},
               {299, ""},
               {599, ""}};
  for (const auto& c : cases) EXPECT_EQ(zudoze::http_reason_phrase(c.code), c.phrase) << c.code;
}

}  // namespace
