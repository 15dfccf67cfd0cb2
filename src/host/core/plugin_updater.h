// The updater's commands:
//   plugin:updater|check -> null, or {version, currentVersion, body, date}
//     when the endpoint's manifest offers a version above the running one
//   plugin:updater|download_and_install: looks again, downloads the package
//     (resuming an interrupted transfer, three tries), verifies its minisign
//     signature with the update key and installs it, emitting kUpdaterEvent
//     {event: "Started", data: {contentLength}}, {event: "Progress", data:
//     {chunkLength}}, {event: "Finished"}.
// Installing on Linux: a running AppImage (the "updater.appimage" setting,
// else $APPIMAGE) is replaced by the new one in one rename; otherwise the
// verified package stays in "updates/" of the data folder and is handed to
// the system's installer for that file type.
// The endpoint ("updater.endpoint") and the key ("updater.pubkey") are
// native settings over the built-in ones; only https, or http to loopback,
// is fetched. The manifest is read up to 1 MiB; a package up to the "size"
// its platform entry declares, else 512 MiB. The signature's trusted comment
// must name the offered version ("version:<v>", newer than the running one)
// and, where it names one, the downloaded file ("file:<name>").
#pragma once

#include <string>

#include "commands/call.h"

namespace zudoze::host {

inline constexpr const char* kUpdaterEvent = "updater:download";

void updater_check(commands::Call&& call);
// Whether an update address may be fetched: https, or http to this machine,
// judged on the host the transfer would reach.
bool update_url_allowed(const std::string& url);
void updater_download_and_install(commands::Call&& call);

}  // namespace zudoze::host
