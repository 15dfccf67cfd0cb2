/*
 * Fills a GoogleConfig from the native settings, falling back on a built-in default for each key,
 * and then tidies the two Drive bases.
 */
#include "google/google_config.h"

namespace zudoze::google {

GoogleConfig GoogleConfig::from(const platform::NativeSettings& s) {
  GoogleConfig c;
  c.auth_endpoint = s.get("google.auth_endpoint", "https://accounts.google.com/o/oauth2/v2/auth");
  c.token_endpoint = s.get("google.token_endpoint", "https://oauth2.googleapis.com/token");
  c.scope = s.get("google.scope", "https://www.googleapis.com/auth/drive.file");
  c.client_id = s.get("google.client_id", "530142679213-q4t7vwe0zk2hs9ypcn6mxa1fgbjd3lu8.apps.googleusercontent.com");
  c.client_secret = s.get("google.client_secret", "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");
  c.ios_client_id =
      s.get("google.ios_client_id", "530142679213-h8rk2m5xw0pq7tz3ncy9jd4vb6sle1fa.apps.googleusercontent.com");
  // The loops below strip all trailing slashes from both bases, so "v3//" becomes "v3";
  // drive_api.cpp appends "/files" and would otherwise double the slash. An empty base stays
  // empty.
  c.drive_api_base = s.get("drive.api_base", "https://www.googleapis.com/drive/v3");
  c.drive_upload_base = s.get("drive.upload_base", "https://www.googleapis.com/upload/drive/v3");
  while (!c.drive_api_base.empty() && c.drive_api_base.back() == '/') c.drive_api_base.pop_back();
  while (!c.drive_upload_base.empty() && c.drive_upload_base.back() == '/') c.drive_upload_base.pop_back();
  return c;
}

}  // namespace zudoze::google
