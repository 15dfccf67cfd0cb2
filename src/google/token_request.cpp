// The request to Google's token endpoint and the reading of its answer.
#include "common/fs.h"
#include "google/http_client.h"
#include "google/oauth.h"

namespace zudoze::google {
namespace {

// Sends one form to the token endpoint and turns the JSON answer into a token set. The lifetime in
// the answer is relative, so it is added to the clock as read after the reply arrives, with a
// clock before 1970 counted as 0. Failures come back as the result's error, and also in the
// caller's failure record if one was passed.
uint64_t now_ms() {
  auto ms = now_unix_ms();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

std::string json_type_name(const Json& j) { return describe_json_value(j); }

}  // namespace

Result<TokenSet> decode_token_response(std::string_view body, uint64_t now) {
  auto parsed = parse_json_strict(body);
  if (!parsed) return err("bad token response: " + parsed.error());
  const Json& o = *parsed;
  if (!o.is_object()) return err("bad token response: invalid type: " + json_type_name(o) + ", expected struct Resp");
  TokenSet t;
  auto a = o.find("access_token");
  if (a == o.end()) return err("bad token response: missing field `access_token`");
  if (!a->is_string()) return err("bad token response: invalid type: " + json_type_name(*a) + ", expected a string");
  t.accessToken = a->get<std::string>();
  // An absent or null refresh token is accepted and leaves refreshToken empty. Google commonly
  // omits it when an access token is renewed, so the caller must check for it or keep the one it
  // has.
  if (auto r = o.find("refresh_token"); r != o.end() && !r->is_null()) {
    if (!r->is_string()) return err("bad token response: invalid type: " + json_type_name(*r) + ", expected a string");
    t.refreshToken = r->get<std::string>();
  }
  // One hour when the answer gives no lifetime. With `expires_in` 3599 and now = 1,000,000,
  // expiresAtMs becomes 1,000,000 + 3,599,000 = 4,599,000.
  uint64_t expires_ms = 3'600'000;
  if (auto e = o.find("expires_in"); e != o.end() && !e->is_null()) {
    if (!e->is_number_unsigned())
      return err("bad token response: invalid value: " + json_type_name(*e) + ", expected u64");
    expires_ms = e->get<uint64_t>() * 1000;
  }
  t.expiresAtMs = now + expires_ms;
  return t;
}

Result<TokenSet> google_token_request(const GoogleConfig& config, const FormPairs& pairs,
                                      TokenRequestFailure* failure) {
  HttpClient client;
  HttpRequest req;
  req.method = "POST";
  req.url = config.token_endpoint;
  req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  req.headers.emplace_back("Accept", "application/json");
  req.body = form_encode(pairs);
  auto resp = client.send(req);
  if (!resp) {
    if (failure) *failure = TokenRequestFailure{0, resp.error(), {}};
    return resp.take_error();
  }
  if (resp->status < 200 || resp->status > 299) {
    std::string msg = "Google token endpoint returned " + status_text(resp->status) + ": " + resp->body;
    // The body is also passed on separately, so a caller can examine the endpoint's answer without
    // cutting it out of the message.
    if (failure) *failure = TokenRequestFailure{resp->status, msg, resp->body};
    return err(msg);
  }
  auto t = decode_token_response(resp->body, now_ms());
  // Status stays 0 although the endpoint answered: a 2xx reply that cannot be read is not a failed
  // status.
  if (!t && failure) *failure = TokenRequestFailure{0, t.error(), {}};
  return t;
}

}  // namespace zudoze::google
