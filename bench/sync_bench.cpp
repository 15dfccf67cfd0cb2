// One folder sync run from the command line, for bench/sync.sh: prints the
// run's time, what it did and how many files each side hashed.
#include <chrono>
#include <cstdio>

#include "sync/folder_store.h"
#include "sync/sync_run.h"

// Wrong arguments exit with 2 and a failed sync with 1, so a calling script can tell the two
// apart.
int main(int argc, char** argv) {
  using namespace zudoze::sync;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LOCAL REMOTE DATA_DIR\n", argv[0]);
    return 2;
  }
  // Each side's cache path is made from the shared data folder and that side's own folder, so the
  // two stores are not handed one path for different folders.
  FolderStore local(argv[1], folder_hash_cache_path(argv[3], argv[1]));
  FolderStore remote(argv[2], folder_hash_cache_path(argv[3], argv[2]));
  SyncClocks clocks = system_clocks();
  // Started once the stores and clocks exist, so the figure covers run_sync and the making of its
  // device label but not the set-up before them.
  auto start = std::chrono::steady_clock::now();
  auto r = run_sync(RunEnv{argv[3], clocks}, argv[1], argv[2], local, remote, make_device_label("bench", *clocks.wall),
                    {}, 3);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!r.ok()) {
    std::fprintf(stderr, "sync failed: %s\n", r.error().c_str());
    return 1;
  }
  std::printf(
      "%.0f ms  up=%llu down=%llu conflicts=%llu  hashed local=%llu remote=%llu\n", ms,
      static_cast<unsigned long long>(r.value().uploaded), static_cast<unsigned long long>(r.value().downloaded),
      static_cast<unsigned long long>(r.value().conflicts), static_cast<unsigned long long>(local.files_hashed()),
      static_cast<unsigned long long>(remote.files_hashed()));
  return 0;
}
