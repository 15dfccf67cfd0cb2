// Google's addresses and this program's client registration. Each value is a
// native setting ("google.*", "drive.*") whose default is the published value,
// so a test or a private deployment can point them elsewhere.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zudoze::google {

struct GoogleConfig {
  std::string auth_endpoint;
  std::string token_endpoint;
  std::string scope;
  std::string client_id;
  std::string client_secret;
  std::string ios_client_id;
  std::string drive_api_base;     // ".../drive/v3", no trailing "/"
  std::string drive_upload_base;  // ".../upload/drive/v3"

  static GoogleConfig from(const platform::NativeSettings& settings);
};

inline constexpr const char* kFolderMime = "application/vnd.google-apps.folder";
inline constexpr const char* kExpiredConnection =
    "Your Google Drive connection has expired. Connect Google Drive again in Settings, Sync.";

}  // namespace zudoze::google
