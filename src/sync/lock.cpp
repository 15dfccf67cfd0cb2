/*
 * Lets one device at a time sync a shared folder by leaving small lock texts in the remote store.
 * A lock has two lines: the first says who wrote it and when, the second names the process behind
 * it. Taking the lock means listing, writing, pausing and listing again, after which the smallest
 * key among the live locks wins. While held, the text is rewritten at intervals so its age stays
 * low, and release removes every lock bearing this run's token. Staleness is judged from both
 * lines, so a dead holder can be passed over early.
 */
#include "sync/lock.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <tuple>

#include "common/env.h"
#include "common/process.h"

#include "common/text.h"
#include "sync/plan.h"
#include "sync/sync_run.h"

namespace zudoze::sync {

namespace {

// One leading plus is allowed; an empty text, a lone "+", any other character or a value beyond 64
// bits gives nullopt.
std::optional<uint64_t> parse_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With v =
    // 1844674407370955161, a digit 5 still fits and yields UINT64_MAX, while a digit 6 lowers the
    // limit to ...160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

// Reads the first line only; the holder line is left to parse_lock_holder. A missing or malformed
// time makes the whole lock unreadable, while a missing device or install id just stays empty.
std::optional<LockInfo> parse_lock(std::string_view text) {
  std::string_view line = text;
  if (size_t lf = text.find('\n'); lf != std::string_view::npos) {
    line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  line = trim_white_space(line);
  if (line.substr(0, 3) == "v2\t") {
    std::string_view rest = line.substr(3);
    std::vector<std::string_view> pieces;
    // Stops after three tabs, so whatever follows, further tabs included, ends up in the install
    // id.
    while (pieces.size() < 3) {
      size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) break;
      pieces.push_back(rest.substr(0, tab));
      rest = rest.substr(tab + 1);
    }
    pieces.push_back(rest);
    if (pieces.size() < 2) return std::nullopt;
    auto ts = parse_number(pieces[1]);
    if (!ts) return std::nullopt;
    LockInfo info;
    info.token = std::string(pieces[0]);
    info.tsMs = *ts;
    if (pieces.size() > 2) info.device = std::string(pieces[2]);
    if (pieces.size() > 3) info.installId = std::string(pieces[3]);
    return info;
  }
  // Older form: "{device} {ms}". Find the last white space character.
  size_t cut = std::string_view::npos, cut_len = 0;
  // Steps by whole UTF-8 characters, taking the length from the lead byte, so that white space of
  // several bytes is recognized too. "My laptop 1700" is cut at index 9, giving device "My laptop"
  // and time 1700; a line of digits alone gives a time and no device.
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    len = std::min(len, line.size() - i);
    std::string_view ch = line.substr(i, len);
    if (trim_white_space(ch).empty()) {
      cut = i;
      cut_len = len;
    }
    i += len;
  }
  std::string_view last = cut == std::string_view::npos ? line : line.substr(cut + cut_len);
  auto ts = parse_number(last);
  if (last.empty() || !ts) return std::nullopt;
  LockInfo info;
  info.tsMs = *ts;
  if (cut != std::string_view::npos) info.device = std::string(trim_white_space(line.substr(0, cut)));
  return info;
}

// Tabs and line breaks separate the fields and lines of a lock, so in the device name they become
// spaces. The token and install id are written unchanged.
std::string format_lock(std::string_view token, uint64_t ts_ms, std::string_view device, std::string_view install_id) {
  std::string dev(device);
  for (char& c : dev)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  std::string out = "v2\t";
  out.append(token).append("\t").append(std::to_string(ts_ms)).append("\t").append(dev).append("\t").append(install_id);
  return out;
}

// Gives nullopt for a lock without a second line or with a different one there; lock_stale_reason
// then judges by age alone.
std::optional<LockHolder> parse_lock_holder(std::string_view text) {
  const size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(lf + 1);
  if (size_t end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.substr(0, 7) != "holder\t") return std::nullopt;
  std::vector<std::string_view> f;
  // Splits at every tab, but only the first four fields are used, so a line with more of them
  // still parses.
  for (std::string_view rest = line.substr(7);;) {
    const size_t tab = rest.find('\t');
    f.push_back(rest.substr(0, tab));
    if (tab == std::string_view::npos) break;
    rest = rest.substr(tab + 1);
  }
  if (f.size() < 4) return std::nullopt;
  auto pid = parse_number(f[2]);
  auto beat = parse_number(f[3]);
  if (!pid || !beat || *pid > 0x7fffffff) return std::nullopt;
  return LockHolder{std::string(f[0]), std::string(f[1]), static_cast<long>(*pid), *beat};
}

// Worked out once per process. Empty when neither file yields an id, and then no lock is taken as
// coming from this machine.
const std::string& this_machine_digest() {
  static const std::string digest = [] {
    std::string id;
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream in(file);
      if (std::getline(in, id) && !id.empty()) break;
    }
    return id.empty() ? std::string() : md5_hex("zudoze sync lock holder\n" + id).substr(0, 16);
  }();
  return digest;
}

// The field order must match what parse_lock_holder reads: machine, boot, process, heartbeat
// interval.
std::string lock_holder_line() {
  return "holder\t" + this_machine_digest() + "\t" + current_boot_id() + "\t" + std::to_string(::getpid()) + "\t" +
         std::to_string(kLockRefreshMs);
}

std::optional<std::string> lock_stale_reason(const LockFile& lock, uint64_t now_ms) {
  auto info = parse_lock(lock.text);
  // Age counts from the later of the written time and the store's own time, and a time in the
  // future counts as age 0. An unreadable lock ages by the store's time alone.
  uint64_t newest = std::max<uint64_t>(info ? info->tsMs : 0, lock.modifiedMs);
  uint64_t age = now_ms > newest ? now_ms - newest : 0;
  if (age >= kLockStaleMs) return "no write for " + std::to_string(age / 1000) + " s";
  auto holder = parse_lock_holder(lock.text);
  if (!holder) return std::nullopt;
  // The shorter limit applies only to a holder that promises to rewrite at least as often as this
  // code does; an interval of 0 or a longer one leaves just the general limit.
  if (holder->heartbeatMs > 0 && holder->heartbeatMs <= kLockRefreshMs && age >= kLockHeartbeatStaleMs)
    return "no heartbeat for " + std::to_string(age / 1000) + " s";
  // A boot id and a process number mean something only on the machine that wrote them.
  if (!holder->machine.empty() && holder->machine == this_machine_digest()) {
    if (!holder->boot.empty() && !current_boot_id().empty() && holder->boot != current_boot_id())
      return "this machine was restarted since it was written";
    if (!process_may_be_running(holder->boot, holder->pid))
      return "its process " + std::to_string(holder->pid) + " on this machine is gone";
  }
  return std::nullopt;
}

bool lock_is_stale(const LockFile& lock, uint64_t now_ms) { return lock_stale_reason(lock, now_ms).has_value(); }

// True for a lock of this same installation under another token. An empty install id on either
// side matches nothing, so such locks are never taken for our own remains.
bool lock_is_leftover(std::string_view install_id, std::string_view token, std::string_view text) {
  if (install_id.empty()) return false;
  auto info = parse_lock(text);
  if (!info || info->token == token) return false;
  return !info->installId.empty() && info->installId == install_id;
}

std::string lock_busy_message(const std::vector<LockFile>& locks, uint64_t now_ms) {
  std::string name = "name unknown";
  for (const auto& l : locks) {
    if (lock_is_stale(l, now_ms)) continue;
    if (auto info = parse_lock(l.text)) name = info->device;
    break;
  }
  return "Another device is syncing this folder (" + name + "). Try again in a moment.";
}

// Matches by token, not by id, because one run may have several lock files. A failed removal does
// not stop the rest.
void release_own_locks(SyncStore& remote, const std::vector<LockFile>& locks, std::string_view token) {
  for (const auto& l : locks) {
    auto info = parse_lock(l.text);
    if (info && info->token == token) (void)remote.remove_lock(l.id);
  }
}

HeldLock::HeldLock(SyncStore& remote, SyncClocks clocks, std::string device, std::string install_id)
    : remote_(remote), clocks_(clocks), device_(std::move(device)), install_id_(std::move(install_id)) {}

HeldLock::~HeldLock() {
  try {
    release();
  } catch (...) {
  }
}

Result<uint64_t> HeldLock::acquire() {
  token_ = new_sync_id(*clocks_.wall);
  // A failed listing counts as empty: the first one lets the attempt go on to its write, the
  // second leaves no winner, so the attempt fails.
  auto listed = [&]() {
    auto r = remote_.list_locks();
    return r.ok() ? std::move(r).value() : std::vector<LockFile>{};
  };
  auto is_own = [&](const LockFile& l) {
    auto info = parse_lock(l.text);
    return info && info->token == token_;
  };

  std::vector<LockFile> l1 = listed();
  std::vector<LockFile> l1_kept;
  for (const auto& l : l1) {
    if (lock_is_leftover(install_id_, token_, l.text))
      (void)remote_.remove_lock(l.id);
    else
      l1_kept.push_back(l);
  }
  // A lock whose holder is known to be gone (its process, its machine's
  // boot, its heartbeat) stops counting before the five minutes: say so.
  std::set<std::string> noted;
  auto stale = [&](const LockFile& l) {
    auto why = lock_stale_reason(l, clocks_.wall->unix_ms());
    // The same lock can be judged in both listings; keying on its text reports it once. Locks that
    // are merely old are not reported.
    if (why && why->rfind("no write for ", 0) != 0 && noted.insert(l.text).second) {
      auto info = parse_lock(l.text);
      takeovers_.push_back("lock of " + (info ? info->device : std::string("name unknown")) + " taken over: " + *why);
    }
    return why.has_value();
  };
  for (const auto& l : l1_kept) {
    if (is_own(l) || stale(l)) continue;
    return err(lock_busy_message(l1_kept, clocks_.wall->unix_ms()));
  }

  if (auto w = remote_.write_lock(format_lock(token_, clocks_.wall->unix_ms(), device_, install_id_) + "\n" +
                                  lock_holder_line());
      !w.ok())
    return err(w.error());
  // Gives a device that listed before our write time to finish its own, so both locks show up in
  // the second listing.
  clocks_.sleeper->sleep_ms(900);

  std::vector<LockFile> l2 = listed();
  const LockFile* winner = nullptr;
  std::tuple<bool, uint64_t, std::string, std::string> best;
  for (const auto& l : l2) {
    if (lock_is_stale(l, clocks_.wall->unix_ms()) || lock_is_leftover(install_id_, token_, l.text)) continue;
    auto info = parse_lock(l.text);
    // Devices that see the same locks must pick the same winner: times 1000 and 1200 give 1000,
    // and equal times are settled by token. An unreadable live lock sorts first because false is
    // less than true, so we give way to it.
    auto key = info ? std::make_tuple(true, info->tsMs, info->token, info->device)
                    : std::make_tuple(false, uint64_t{0}, std::string(), l.text);
    if (!winner || key < best) {
      winner = &l;
      best = key;
    }
  }
  if (!winner || !is_own(*winner)) {
    release_own_locks(remote_, l2, token_);
    // A listing that failed (or did not show our lock yet) cannot give back
    // what we wrote: look once more, or the lock blocks every other device
    // until it turns stale.
    if (std::none_of(l2.begin(), l2.end(), is_own)) release_own_locks(remote_, listed(), token_);
    std::vector<LockFile> others;
    for (const auto& l : l2)
      if (!lock_is_leftover(install_id_, token_, l.text) && !is_own(l)) others.push_back(l);
    return err(lock_busy_message(others, clocks_.wall->unix_ms()));
  }
  // Only the winner clears up here. Live locks of losing devices stay, as each loser removes its
  // own.
  for (const auto& l : l2) {
    if (is_own(l)) continue;
    if (stale(l) || lock_is_leftover(install_id_, token_, l.text)) (void)remote_.remove_lock(l.id);
  }
  held_ = true;
  held_since_ = clocks_.mono->now_ms();
  last_write_mono_ = held_since_;
  if (clocks_.lock_check_ms > 0) {
    // Without the job (the app is closing) the lock is still refreshed
    // between copies.
    if (auto started = Env::current().start_owned_job("lock check", [this](std::stop_token stop) {
          std::unique_lock<std::mutex> g(check_mu_);
          while (!check_cv_.wait_for(g, stop, std::chrono::milliseconds(clocks_.lock_check_ms), [&] {
            return check_stop_;
          }) && !stop.stop_requested()) {
            // Unlocked during the remote write, so release() can set check_stop_ without waiting
            // for it.
            g.unlock();
            refresh();
            g.lock();
          }
        }))
      checker_ = std::move(*started);
  }
  return static_cast<uint64_t>(l2.size());
}

void HeldLock::refresh() {
  std::lock_guard<std::mutex> g(mu_);
  if (!held_) return;
  uint64_t now = clocks_.mono->now_ms();
  // Calls within the interval do nothing, so this may be called often. The time is noted before
  // the write, so a failed write is next tried a full interval later.
  if (now - last_write_mono_ < kLockRefreshMs) return;
  last_write_mono_ = now;
  // On a folder the write replaces the text; on Drive it adds one more file
  // with our token, which release_own_locks removes with the others.
  (void)remote_.write_lock(format_lock(token_, clocks_.wall->unix_ms(), device_, install_id_) + "\n" +
                           lock_holder_line());
}

void HeldLock::release() {
  {
    std::lock_guard<std::mutex> g(check_mu_);
    check_stop_ = true;
  }
  check_cv_.notify_all();
  // Must come before mu_ is taken: the job's refresh() needs mu_, and waiting for it with mu_ held
  // would deadlock.
  checker_.wait();
  std::lock_guard<std::mutex> g(mu_);
  if (!held_) return;
  // Cleared under mu_ before the removal, so a later refresh() cannot write the lock back and a
  // second release() does nothing.
  held_ = false;
  auto l3 = remote_.list_locks();
  if (l3.ok()) release_own_locks(remote_, l3.value(), token_);
}

}  // namespace zudoze::sync
