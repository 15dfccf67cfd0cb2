// Feeds arbitrary bytes to the encrypted backup file's reader as a file.
// Whatever the input, the reader must answer with a result or one of its
// messages, and never leave its decrypted temporary file behind on failure.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "backup/backup_file.h"
#include "fuzz_limits.h"
#include "support/temp_dir.h"

namespace {

const zudoze::fs::path& work_dir() {
  static const zudoze::fs::path dir = [] {
    auto made = zudoze::testing::make_temp_dir("zudoze-fuzz");
    std::atexit([] { zudoze::testing::remove_temp_dir(work_dir()); });
    return made;
  }();
  return dir;
}

// A decrypted temporary file of this process still lying about.
bool leftover_exists() {
  static const std::string prefix = "zudoze-restore-" + std::to_string(::getpid()) + "-";
  auto dir = zudoze::private_temp_dir();
  if (!dir) return false;
  std::error_code ec;
  for (auto& e : zudoze::fs::directory_iterator(*dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zudoze;
  const fs::path in = work_dir() / "input.zudoze";
  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  backup::OpenLimits limits;
  limits.max_iterations = fuzzing::kMaxRounds;
  auto encrypted = backup::is_encrypted_backup(in);
  if (!encrypted) std::abort();  // the file was just written
  auto opened = backup::open_backup(in, std::string(fuzzing::kPassword), limits);
  if (!opened) {
    const std::string& e = opened.error();
    if (e != backup::kMsgDamaged && e != backup::kMsgNewer && e != backup::kMsgWrongPassword) std::abort();
    if (!*encrypted) std::abort();  // a plain file always "opens" as itself
    if (leftover_exists()) std::abort();
  } else if (opened->temp) {
    // Decrypted: the archive exists until the holder lets go of it.
    const fs::path temp = opened->archive;
    if (!fs::exists(temp)) std::abort();
    opened->temp.reset();
    if (fs::exists(temp)) std::abort();
  }
  return 0;
}
