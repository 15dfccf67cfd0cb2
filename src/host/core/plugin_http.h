// HTTP requests made for the page (the page's own requests would be bound
// by the browser's cross-origin rules), through libcurl, with the URL scope
// and cancellation.
//
//   plugin:http|fetch       {clientConfig: {method, url, headers: [[name, value]] or {name: value},
//                            data: base64 text or byte array or null, connectTimeout (ms),
//                            maxRedirections}}                      -> request id
//   plugin:http|fetch_send  {rid} -> {status, statusText, url, headers: [[name, value]], rid (body id)}
//   plugin:http|fetch_read_body   {rid} -> {data: base64 of the whole body, done: true}; frees the body
//   plugin:http|fetch_cancel      {rid} -> null; a pending or running request fails with "Request cancelled"
//   plugin:http|fetch_cancel_body {rid} -> null; drops a body that will not be read
#pragma once

#include <memory>
#include <vector>

#include "commands/call.h"
#include "host/core/plugin_acl.h"

namespace zudoze::host {

class HttpRequests {
 public:
  HttpRequests();
  ~HttpRequests();  // cancels what still runs
  HttpRequests(const HttpRequests&) = delete;
  HttpRequests& operator=(const HttpRequests&) = delete;

  void fetch(commands::Call&& call, const std::vector<const CommandScope*>& scopes);
  void fetch_send(commands::Call&& call);  // answers from a transfer thread
  void fetch_read_body(commands::Call&& call);
  void fetch_cancel(commands::Call&& call);
  void fetch_cancel_body(commands::Call&& call);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zudoze::host
