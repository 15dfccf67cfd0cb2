// Rows of the command table served by this folder: Google sign-in.
#include <system_error>

#include "commands/dispatcher.h"
#include "common/fs.h"
#include "google/oauth.h"

namespace zudoze::commands {
namespace {

void h_google_configured(Call& c) { c.reply_json(Json(true)); }

// A token file whose key a locked keyring holds back is still a connection:
// the next sync run says the keyring is locked instead of offering a new sign-in.
void h_google_status(Call& c) {
  auto t = google::read_google_token(c.app());
  c.reply_json(Json(!t || (*t && !(*t)->refreshToken.empty())));
}

// The sign-in waits up to three minutes for the browser: it runs as a job of
// the app's Env and answers from there, so the window's main loop stays free
// and closing the app ends the wait.
void h_google_connect(Call& c) {
  platform::AppHandle app = c.app();
  auto call = std::make_shared<Call>(std::move(c));
  auto started = app.env().start_job("sign-in", [call, app](std::stop_token stop) {
    Status result;
    try {
      result = google::google_loopback_sign_in(app, {.stop = stop});
    } catch (...) {
      result = err("Google sign-in worker crashed");
    }
    call->reply(result);
  });
  if (!started) call->reply(started);
}

void h_google_disconnect(Call& c) {
  const auto& app = c.app();
  if (!app.data_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove(app.data_dir / "sync" / "drive-changes-token", ec);
  }
  auto path = google::google_token_path(app);
  if (!path) return c.fail(path.error());
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return c.fail(os_error_text(ec));
  c.reply_null();
}

void h_google_ios_connect(Call& c) { c.reply(google::google_ios_connect(c.app())); }

void h_google_ios_complete(Call& c) {
  std::string url;
  if (!c.text("callbackUrl", url)) return;
  c.reply(google::google_ios_complete(c.app(), url));
}

}  // namespace

void register_google_commands(Dispatcher& d) {
  d.add("google_configured", &h_google_configured);
  d.add("google_status", &h_google_status);
  d.add("google_connect", &h_google_connect);
  d.add("google_disconnect", &h_google_disconnect);
  d.add("google_ios_connect", &h_google_ios_connect);
  d.add("google_ios_complete", &h_google_ios_complete);
}

}  // namespace zudoze::commands
