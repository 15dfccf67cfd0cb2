#include "sync/plan.h"

#include <algorithm>
#include <iterator>

#include "common/fs.h"
#include "common/text.h"
#include "sync/sync_store.h"

namespace zudoze::sync {

namespace {

std::string conflict_name(std::string_view path, std::string_view label, int n) {
  size_t slash = path.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  std::string_view stem = name, ext;
  if (dot != std::string_view::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  std::string safe;
  for (char ch : label) {
    unsigned char u = static_cast<unsigned char>(ch);
    safe += (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7f) ? '_' : ch;
  }
  std::string out;
  out.append(folder).append(stem).append(" (conflict ").append(safe);
  if (n > 1) out.append(" ").append(std::to_string(n));
  out.append(")").append(ext);
  return out;
}

// The keys of an ordered map, in its order, without copying them.
template <class Map>
std::vector<const std::string*> keys_of(const Map& map) {
  std::vector<const std::string*> out;
  out.reserve(map.size());
  for (auto& [key, _] : map) out.push_back(&key);
  return out;
}

// The ordered union of two ordered key lists, each key once.
std::vector<const std::string*> union_of_keys(const std::vector<const std::string*>& a,
                                              const std::vector<const std::string*>& b) {
  std::vector<const std::string*> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                 [](const std::string* x, const std::string* y) { return *x < *y; });
  return out;
}

}  // namespace

std::optional<std::string> unsyncable_name(std::string_view path) {
  if (!is_valid_utf8(path)) return "the name is not valid UTF-8";
  if (!is_safe_relative(path)) return "the name holds \"\\\" or another part that a sync cannot carry";
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    size_t len = (slash == std::string_view::npos ? path.size() : slash) - start;
    if (len > kMaxNameBytes) return "a part of the name is longer than 255 bytes";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::nullopt;
}

ListingMap index_listing(std::vector<StoreEntry> entries, std::string_view side, std::vector<std::string>& warnings) {
  ListingMap map;
  for (auto& e : entries) {
    if (auto why = unsyncable_name(e.path)) {
      warnings.push_back("left out on " + std::string(side) + ": " + to_utf8_lossy(e.path) + " (" + *why + ")");
      continue;
    }
    // Stores list in path order where they can: such an entry goes to the
    // end without a search.
    if (map.empty() || std::prev(map.end())->first < e.path) {
      std::string key = e.path;
      map.emplace_hint(map.end(), std::move(key), std::move(e));
      continue;
    }
    auto it = map.find(e.path);
    if (it == map.end()) {
      std::string key = e.path;
      map.emplace(std::move(key), std::move(e));
      continue;
    }
    warnings.push_back("duplicate name on " + std::string(side) + ": " + e.path + " (kept the newest)");
    if (e.mtimeMs >= it->second.mtimeMs) it->second = std::move(e);
  }
  return map;
}

std::string copy_name(std::string_view path, std::string_view label) { return conflict_name(path, label, 1); }

std::vector<SyncAction> plan_sync(const ListingMap& local, const ListingMap& remote, const BaseMap& base,
                                  std::string_view label, const TombstoneMap& tombstones) {
  std::set<std::string> copies_taken;
  auto taken = [&](const std::string& p) {
    return local.count(p) || remote.count(p) || base.count(p) || copies_taken.count(p);
  };
  // Tombstones carry deletions to devices that have no base at all (a first
  // sync, a lost base map). A device with a base that lists a note without a
  // base entry got it after its last sync: a new note, or one restored with
  // the content it had when it was deleted, which must not be deleted again.
  const bool first_sync = base.empty();
  auto tombstone_counts = [&](const std::string& path, const StoreEntry& side) {
    if (!first_sync) return false;
    auto t = tombstones.find(path);
    return t != tombstones.end() && t->second.hash == side.hash && side.mtimeMs < t->second.ts;
  };
  // Going up under its own name, a local note would replace, on every device
  // whose copy matches its base, whatever that device last agreed on, with
  // no trace kept. That is right when it descends from the deleted version
  // (an edit of what this device agreed on, a restored copy of the deleted
  // text), but not when the shared side lost a version this device never
  // saw (another device's newer edit, or a folder emptied from outside with
  // tombstones of unknown content): then it goes up as a conflict copy, and
  // the devices that still hold the path delete their copy into the trash.
  auto deleted_unseen = [&](const std::string& path, const StoreEntry& side, const BaseEntry* B) {
    auto t = tombstones.find(path);
    if (t == tombstones.end() || t->second.hash == side.hash) return false;
    return !B || t->second.hash != B->hash;
  };

  std::vector<SyncAction> out;
  using K = SyncAction::Kind;
  auto act = [](K kind, const std::string& p) {
    SyncAction a;
    a.kind = kind;
    a.path = p;
    return a;
  };
  auto free_copy_name = [&](const std::string& path) {
    std::string name;
    for (int n = 1;; ++n) {
      name = conflict_name(path, label, n);
      if (!taken(name)) break;
    }
    copies_taken.insert(name);
    return name;
  };
  auto decide = [&](const std::string& path, const StoreEntry* L, const StoreEntry* R, const BaseEntry* B) {
    if (L && R) {
      if (L->hash == R->hash) return;
      bool conflict = true;
      if (B) {
        if (B->hash == L->hash) {
          out.push_back(act(K::Download, path));
          conflict = false;
        } else if (B->hash == R->hash) {
          out.push_back(act(K::Upload, path));
          conflict = false;
        }
      }
      if (conflict) {
        SyncAction c = act(K::Conflict, path);
        c.copyName = free_copy_name(path);
        c.localNewer = L->mtimeMs >= R->mtimeMs;
        out.push_back(std::move(c));
      }
    } else if (L) {
      if (B && B->hash == L->hash) {
        out.push_back(act(K::DeleteLocal, path));
      } else if (!B && tombstone_counts(path, *L)) {
        out.push_back(act(K::DeleteLocal, path));
      } else if (deleted_unseen(path, *L, B)) {
        SyncAction c = act(K::SetAside, path);
        c.copyName = free_copy_name(path);
        out.push_back(std::move(c));
      } else {
        out.push_back(act(K::Upload, path));
      }
    } else if (R) {
      if (B)
        out.push_back(act(B->hash == R->hash ? K::DeleteRemote : K::Download, path));
      else
        out.push_back(act(tombstone_counts(path, *R) ? K::DeleteRemote : K::Download, path));
    }
  };
  // The three maps are ordered by path: one walk over all three visits the
  // union of their paths in order, without a look-up per path.
  auto li = local.begin();
  auto ri = remote.begin();
  auto bi = base.begin();
  while (li != local.end() || ri != remote.end() || bi != base.end()) {
    const std::string* next = nullptr;
    if (li != local.end()) next = &li->first;
    if (ri != remote.end() && (!next || ri->first < *next)) next = &ri->first;
    if (bi != base.end() && (!next || bi->first < *next)) next = &bi->first;
    const std::string& path = *next;
    const StoreEntry* L = li != local.end() && li->first == path ? &li->second : nullptr;
    const StoreEntry* R = ri != remote.end() && ri->first == path ? &ri->second : nullptr;
    const BaseEntry* B = bi != base.end() && bi->first == path ? &bi->second : nullptr;
    decide(path, L, R, B);
    // `path` lives in one of the maps: step past it only now that it is used.
    if (L) ++li;
    if (R) ++ri;
    if (B) ++bi;
  }
  return out;
}

BaseMap build_base_map(const ListingMap& local, const BaseMap& base, const HoldSet& hold) {
  BaseMap out;
  for (auto& [path, e] : local) {
    if (hold.count(path)) {
      auto b = base.find(path);
      if (b != base.end()) out.emplace_hint(out.end(), path, b->second);
      continue;
    }
    out.emplace_hint(out.end(), path, BaseEntry{e.hash, e.mtimeMs});
  }
  return out;
}

BaseMap agreed_base_map(const ListingMap& local, const ListingMap& remote, const BaseMap& base, const HoldSet& hold,
                        const std::set<std::string>& planned, const BaseMap& agreed,
                        const std::set<std::string>& removed, const ListingMap& local_after) {
  auto paths =
      union_of_keys(union_of_keys(keys_of(local), keys_of(remote)), union_of_keys(keys_of(base), keys_of(agreed)));
  BaseMap out;
  // Paths come in order, so every entry goes to the end of the map.
  auto keep_old = [&](const std::string& p) {
    auto b = base.find(p);
    if (b != base.end()) out.emplace_hint(out.end(), p, b->second);
  };
  for (const std::string* key : paths) {
    const std::string& p = *key;
    if (hold.count(p)) {
      keep_old(p);
      continue;
    }
    if (auto a = agreed.find(p); a != agreed.end()) {
      BaseEntry e = a->second;
      auto now = local_after.find(p);
      if (now != local_after.end() && now->second.hash == e.hash) e.mtimeMs = now->second.mtimeMs;
      out.emplace_hint(out.end(), p, std::move(e));
      continue;
    }
    if (removed.count(p)) continue;
    if (planned.count(p)) {
      keep_old(p);
      continue;
    }
    auto l = local.find(p);
    auto r = remote.find(p);
    if (l != local.end() && r != remote.end() && l->second.hash == r->second.hash)
      out.emplace_hint(out.end(), p, BaseEntry{l->second.hash, l->second.mtimeMs});
  }
  return out;
}

std::optional<std::string> refuse_emptied_side(const ListingMap& local, const ListingMap& remote, const BaseMap& base,
                                               const std::vector<SyncAction>& actions, const TombstoneMap* tombstones) {
  if (base.empty()) return std::nullopt;
  bool del_remote = false, del_local = false;
  for (auto& a : actions) {
    if (a.kind == SyncAction::Kind::DeleteRemote) del_remote = true;
    if (a.kind == SyncAction::Kind::DeleteLocal && tombstones && !tombstones->count(a.path)) del_local = true;
  }
  auto message = [&](const char* side, const char* other) {
    return std::string("The ") + side + " folder lists no files although the last sync agreed on " +
           std::to_string(base.size()) + ", so nothing was synced or deleted. If the folder is not available, " +
           "make it available again; to delete everything, delete the files on the " + other + " side too.";
  };
  if (local.empty() && del_remote) return message("local", "remote");
  if (remote.empty() && del_local) return message("remote", "local");
  return std::nullopt;
}

std::optional<std::string> refuse_mass_deletion(const ListingMap& local, const ListingMap& remote,
                                                const std::vector<SyncAction>& actions) {
  size_t del_local = 0, del_remote = 0;
  for (auto& a : actions) {
    if (a.kind == SyncAction::Kind::DeleteLocal) ++del_local;
    if (a.kind == SyncAction::Kind::DeleteRemote) ++del_remote;
  }
  auto too_many = [](size_t deleting, size_t notes) { return deleting > kMassDeleteMinimum && deleting * 2 > notes; };
  auto message = [](size_t deleting, size_t notes, const char* where) {
    return std::string(kMassDeletePrefix) + std::to_string(deleting) + " of the " + std::to_string(notes) + " notes " +
           where + ", so nothing was synced or deleted. If they were deleted on purpose, sync anyway.";
  };
  if (too_many(del_local, local.size())) return message(del_local, local.size(), "on this device");
  if (too_many(del_remote, remote.size())) return message(del_remote, remote.size(), "on the other side");
  return std::nullopt;
}

}  // namespace zudoze::sync
