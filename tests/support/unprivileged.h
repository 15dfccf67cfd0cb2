// Runs a check as an ordinary user even when the tests run as root (CI,
// containers): file permissions do not bind the superuser, so the cases that
// need an unreadable folder would otherwise prove nothing.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zudoze::testing {

// Returns what `check` returns. As root, `owned` (the test's temporary
// folder, with everything below it) is handed to the user "nobody" and
// `check` runs in a child process that has dropped to that user.
template <class Check>
std::string as_unprivileged(const std::filesystem::path& owned, Check check) {
  if (::geteuid() != 0) return check();
  const struct passwd* pw = ::getpwnam("nobody");
  const uid_t uid = pw ? pw->pw_uid : 65534;
  const gid_t gid = pw ? pw->pw_gid : 65534;
  auto hand_over = [&](const std::filesystem::path& p) { return ::lchown(p.c_str(), uid, gid) == 0; };
  std::error_code ec;
  if (!hand_over(owned)) return "could not hand " + owned.string() + " to nobody";
  for (auto it = std::filesystem::recursive_directory_iterator(owned, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (!hand_over(it->path())) return "could not hand " + it->path().string() + " to nobody";
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(out[0]);
    std::string seen;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
      seen = "could not become nobody";
    else if (::access(owned.c_str(), R_OK | X_OK) != 0)
      // A folder above it is closed to nobody (TMPDIR below /root, say): the
      // check would fail for the wrong reason.
      seen = "nobody cannot reach " + owned.string();
    else
      seen = check();
    (void)!::write(out[1], seen.data(), seen.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string seen;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the unprivileged check crashed: " + seen;
  return seen;
}

}  // namespace zudoze::testing
