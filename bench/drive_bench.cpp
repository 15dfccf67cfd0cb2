// One Drive copy from the command line, for bench/drive.sh: a file of a local
// folder up to a Drive folder, or back down, through the stores a sync uses.
// Prints the copy's time.
#include <chrono>
#include <cstdio>
#include <string>

#include "drive/drive_store.h"
#include "sync/folder_store.h"

int main(int argc, char** argv) {
  using namespace zudoze;
  if (argc != 8 || (std::string(argv[4]) != "up" && std::string(argv[4]) != "down")) {
    std::fprintf(stderr, "usage: %s API_BASE UPLOAD_BASE TOKEN up|down LOCAL_DIR NAME DRIVE_FOLDER_ID\n", argv[0]);
    return 2;
  }
  google::GoogleConfig config;
  config.drive_api_base = argv[1];
  config.drive_upload_base = argv[2];
  drive::DriveStore remote(drive::DriveStore::Options{argv[3], argv[7], std::nullopt, config, nullptr});
  sync::FolderStore local(argv[5]);
  const bool up = std::string(argv[4]) == "up";
  sync::SyncStore& from = up ? static_cast<sync::SyncStore&>(local) : remote;
  sync::SyncStore& to = up ? static_cast<sync::SyncStore&>(remote) : local;
  auto start = std::chrono::steady_clock::now();
  auto source = from.open_chunks(argv[6]);
  if (!source.ok()) {
    std::fprintf(stderr, "copy failed: %s\n", source.error().c_str());
    return 1;
  }
  std::string hash;
  auto done = to.write_chunks_if(argv[6], *source.value(), sync::Expected::anything(), hash);
  if (!done.ok()) {
    std::fprintf(stderr, "copy failed: %s\n", done.error().c_str());
    return 1;
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f ms md5 %s\n", ms, hash.c_str());
  return 0;
}
