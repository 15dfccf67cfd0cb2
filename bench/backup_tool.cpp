// Command-line driver of the backup code for bench/backup.sh:
//   backup_tool seal <plain> <out> <password>
//   backup_tool open <sealed> <password> <out>
//   backup_tool kbzip <kb-folder> <backup-folder> <file-name>
// Prints "<seconds> <peak-rss-KiB>" for the operation itself. Built twice:
// as seal_tool with only the sealed file's code linked (its peak memory is
// then what sealing and opening need, not the archive libraries' pages),
// and as backup_tool with the archive too.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef ZUDOZE_SEAL_ONLY
#include "backup/backup.h"
#endif
#include "backup/backup_file.h"

using namespace zudoze;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string op = argv[1];
  const auto start = std::chrono::steady_clock::now();
  Status st;
  if (op == "seal" && argc == 5) {
    st = backup::seal_backup(argv[2], argv[3], argv[4], backup::kWriteIterations, backup::kWriteChunk);
  } else if (op == "open" && argc == 5) {
    auto r = backup::open_backup(argv[2], std::string(argv[3]));
    if (!r) {
      st = err(r.error());
    } else {
      // Keep the decrypted archive for the byte comparison.
      std::error_code ec;
      fs::rename(r->archive, argv[4], ec);
      if (ec) fs::copy_file(r->archive, argv[4], fs::copy_options::overwrite_existing, ec);
      if (ec) st = err(ec.message());
    }
#ifndef ZUDOZE_SEAL_ONLY
  } else if (op == "kbzip" && argc == 5) {
    st = backup::kb_backup_zip(argv[2], argv[3], argv[4], 0);
#endif
  } else {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().c_str());
    return 1;
  }
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%.2f %ld\n", secs, ru.ru_maxrss);
  return 0;
}
