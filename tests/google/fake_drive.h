// A Drive v3 server on the loopback address, holding folders in memory and
// file contents on disk (streamed both ways, so a test of a huge file
// measures the client alone), with scripted faults, a request log, a change
// list and a token endpoint. Plain HTTP; the client under test is pointed at
// it through the native settings.
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/fs.h"
#include "common/json.h"
#include "crypto/crypto.h"
#include "google/drive_api.h"
#include "google/google_config.h"
#include "support/temp_dir.h"

namespace zudoze::testing {

// Stands in for Drive on a loopback port so that the client can be tested with real HTTP. Handlers
// run on the server's threads and pass through FakeDrive::handle, which takes the lock, logs the
// request, applies a scripted fault or checks the token, and only then touches the items. Item
// records stay in memory while their contents are files named by id. Changes to items are also
// noted in a list that the changes endpoint reads by position. Tests prepare and inspect the same
// state through the public methods, which take the same lock where they touch it.
struct FakeItem {
  std::string id;
  std::string name;
  std::string mime;  // folder mime or "text/markdown"
  std::string parent;
  std::string content;  // filled only by item() and tree()
  uint64_t size = 0;
  std::string md5;
  uint64_t modified_s = 0;
  uint64_t created_seq = 0;
  bool trashed = false;
  bool bare = false;  // listed without md5Checksum, modifiedTime and size
};

// One scripted answer: taken by the first request whose method and path
// contain the given texts.
struct Fault {
  // Tests fill these fields by position, as in Fault{200, "", true, false, "piece"}, so their
  // order is part of the interface.
  int status = 500;
  std::string body = "{\"error\":\"scripted\"}";
  bool drop = false;     // the connection breaks before the body
  bool perform = false;  // the request takes effect although it fails
  std::string partial;   // with drop: these bytes come before the break
};

class FakeDrive {
 public:
  static constexpr const char* kFolder = "application/vnd.google-apps.folder";
  static constexpr uint64_t kEpoch = 1714557600;  // 2024-05-01T10:00:00Z

  FakeDrive() {
    blobs_ = zudoze::testing::make_temp_dir("zudoze-fake-drive");
    // Routes go in before the server thread starts, since they are not meant to change while
    // requests are served. Binding comes before listening so that the port is known at once.
    routes();
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to about a second (500 times 2 ms) for the server to run, so that a test's first
    // request is not sent too early.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~FakeDrive() {
    // The order matters: stop ends the listening loop, join waits for the thread, and only then
    // can the directory the handlers read and write be removed.
    server_.stop();
    thread_.join();
    std::error_code ec;
    if (!blobs_.empty()) std::filesystem::remove_all(blobs_, ec);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  // Points a settings object at this server.
  void configure(platform::NativeSettings& s) const {
    s.set("drive.api_base", base() + "/drive/v3");
    s.set("drive.upload_base", base() + "/upload/drive/v3");
    s.set("google.token_endpoint", base() + "/token");
    s.set("google.auth_endpoint", base() + "/auth");
  }
  google::GoogleConfig config() const {
    // Fresh settings, so the result depends on nothing but this server's addresses.
    platform::NativeSettings s;
    configure(s);
    return google::GoogleConfig::from(s);
  }

  // ---- content ----
  std::string add_folder(const std::string& parent, const std::string& name) {
    std::lock_guard lock(mu_);
    return add_locked(parent, name, kFolder, "");
  }
  std::string add_file(const std::string& parent, const std::string& name, const std::string& content,
                       std::optional<uint64_t> modified_s = std::nullopt) {
    std::lock_guard lock(mu_);
    auto id = add_locked(parent, name, "text/markdown", content);
    // Replaces the time that add_locked took from the clock, for tests that need an exact one.
    if (modified_s) items_[id].modified_s = *modified_s;
    return id;
  }
  void set_bare(const std::string& id) {
    std::lock_guard lock(mu_);
    // Expects an id that add_file or add_folder returned, because the map would add an empty item
    // for an unknown one.
    items_[id].bare = true;
  }
  // Changes a file as another program would.
  void edit(const std::string& id, const std::string& content) {
    std::lock_guard lock(mu_);
    put_blob(items_[id], content);
    // Along with the content, the time moves on and a change is recorded, so both ways of noticing
    // an edit see it.
    items_[id].modified_s = tick();
    changes_.push_back(id);
  }
  // With its content unless `with_content` is false (a huge file).
  std::optional<FakeItem> item(const std::string& id, bool with_content = true) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    FakeItem out = it->second;
    // Reads the blob into the returned copy; the stored item keeps no content. A folder has no
    // blob and gives empty text.
    if (with_content) out.content = blob(out);
    return out;
  }
  // Live (not trashed) children of a folder, in creation order, without
  // their contents.
  std::vector<FakeItem> children(const std::string& parent) const {
    std::lock_guard lock(mu_);
    std::vector<FakeItem> out;
    // order_ gives the creation order, which the map sorted by id text would not ("id10_x" sorts
    // before "id2_x"). Every id in it must have an item, or at() throws.
    for (auto& id : order_) {
      auto& it = items_.at(id);
      if (it.parent == parent && !it.trashed) out.push_back(it);
    }
    return out;
  }
  // Path -> content of every live file below a folder (names joined by "/").
  std::map<std::string, std::string> tree(const std::string& folder) const {
    std::map<std::string, std::string> out;
    // Takes no lock itself: children does so on each call, and the mutex is not recursive. An
    // empty folder leaves no entry, and of two files with the same name the one created later
    // wins.
    for (auto& c : children(folder)) {
      if (c.mime == kFolder) {
        for (auto& [p, v] : tree(c.id)) out[c.name + "/" + p] = v;
      } else {
        out[c.name] = blob(c);
      }
    }
    return out;
  }
  std::optional<std::string> find(const std::string& parent, const std::string& name) const {
    // With duplicates this gives the one created first, be it a file or a folder.
    for (auto& c : children(parent))
      if (c.name == name) return c.id;
    return std::nullopt;
  }

  // ---- behaviour ----
  void script(std::string method, std::string path_part, Fault f) {
    std::lock_guard lock(mu_);
    // Faults queue up: scripting the same one four times answers four matching requests.
    faults_.push_back({std::move(method), std::move(path_part), std::move(f)});
  }
  void set_page_size(size_t n) { page_size_ = n; }
  void set_token(std::string t) {
    std::lock_guard lock(mu_);
    token_ = std::move(t);
  }
  void set_wrong_md5(bool on) { wrong_md5_ = on; }
  // Lookups without orderBy answer newest first, as an unordered server may.
  void set_newest_first(bool on) { newest_first_ = on; }
  // The next file created gets an older twin of the same name holding this.
  void race_next_create(std::string content) {
    std::lock_guard lock(mu_);
    twin_ = std::move(content);
  }
  // Raises the number of the first available change above tokens already given out. With the
  // starting base of 1 and three changes, a client holds token 4; the base becomes 1003 and token
  // 4 is answered with 410.
  void expire_change_tokens() { change_base_ = changes_.size() + 1000; }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return log_;
  }
  void clear_log() {
    std::lock_guard lock(mu_);
    log_.clear();
  }
  size_t count(const std::string& method, const std::string& part) const {
    size_t n = 0;
    for (auto& r : requests())
      if (r.rfind(method + " ", 0) == 0 && r.find(part) != std::string::npos) ++n;
    return n;
  }

  // ---- token endpoint ----
  void queue_token_answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    // Answers are used in the order they were queued, one per token request.
    token_answers_.push_back({status, std::move(body)});
  }
  std::vector<std::string> token_forms() const {
    std::lock_guard lock(mu_);
    return token_forms_;
  }

  static std::string rfc3339(uint64_t s) {
    time_t t = static_cast<time_t>(s);
    tm g{};
    gmtime_r(&t, &g);
    char buf[64];
    // The fraction is fixed at .123, so clients have to cope with milliseconds. The first tick
    // gives 2024-05-01T10:00:01.123Z.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.123Z", g.tm_year + 1900, g.tm_mon + 1, g.tm_mday,
                  g.tm_hour, g.tm_min, g.tm_sec);
    return buf;
  }

 private:
  struct Scripted {
    std::string method, part;
    Fault fault;
  };

  std::optional<std::string> twin_;
  // A clock that moves one second per call, which makes later changes strictly newer without
  // waiting. Called with the lock held.
  uint64_t tick() { return kEpoch + (++clock_); }

  std::filesystem::path blob_path(const std::string& id) const { return blobs_ / id; }
  // Contents live in files named by the item's id.
  std::string blob(const FakeItem& it) const {
    // A blob that does not exist, as for a folder, reads as empty text.
    std::ifstream in(blob_path(it.id), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void put_blob(FakeItem& it, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the size and checksum are recorded.
    std::ofstream(blob_path(it.id), std::ios::binary | std::ios::trunc) << content;
    it.size = content.size();
    it.md5 = google::md5_hex_of(content);
  }

  // The caller must hold mu_. The item is recorded in items_, order_ and changes_ together,
  // because listing relies on the first two agreeing and the changes endpoint on the third.
  std::string add_locked(const std::string& parent, const std::string& name, const std::string& mime,
                         const std::string& content) {
    FakeItem it;
    // Gives id1_x, id2_x and so on, within the characters the routes accept in an address.
    it.id = "id" + std::to_string(++next_id_) + "_x";
    it.name = name;
    it.mime = mime;
    it.parent = parent;
    if (mime != kFolder) put_blob(it, content);
    it.modified_s = tick();
    it.created_seq = next_id_;
    items_[it.id] = it;
    order_.push_back(it.id);
    changes_.push_back(it.id);
    return it.id;
  }

  Json to_json_item(const FakeItem& it) const {
    Json j = Json::object();
    j["id"] = it.id;
    j["name"] = it.name;
    j["mimeType"] = it.mime;
    // Folders have neither checksum nor size. The size is sent as text, which is the only form the
    // client's decoder accepts.
    if (it.mime != kFolder && !it.bare) {
      j["md5Checksum"] = it.md5;
      j["size"] = std::to_string(it.size);
    }
    if (!it.bare) j["modifiedTime"] = rfc3339(it.modified_s);
    return j;
  }

  // Parses "name='..' and 'P' in parents and trashed=false" or
  // "'P' in parents and trashed=false".
  static bool parse_query(const std::string& q, std::optional<std::string>& name, std::string& parent) {
    // i is the reading position, which quoted moves past the closing quote.
    size_t i = 0;
    auto quoted = [&](std::string& out) {
      if (i >= q.size() || q[i] != '\'') return false;
      ++i;
      while (i < q.size()) {
        // Turns \' back into a quote, so 'Bob\'s notes' reads as Bob's notes and does not end
        // after Bob.
        if (q[i] == '\\' && i + 1 < q.size() && q[i + 1] == '\'') {
          out += '\'';
          i += 2;
        } else if (q[i] == '\'') {
          ++i;
          return true;
        } else {
          out += q[i++];
        }
      }
      // The text ended before the closing quote.
      return false;
    };
    if (q.rfind("name=", 0) == 0) {
      i = 5;
      std::string n;
      if (!quoted(n)) return false;
      name = n;
      if (q.compare(i, 5, " and ") != 0) return false;
      i += 5;
    }
    if (!quoted(parent)) return false;
    // The rest must match to the letter. Any other query is answered with 400, so a changed query
    // form shows up in tests instead of being half understood.
    return q.substr(i) == " in parents and trashed=false";
  }

  std::optional<Fault> take_fault(const std::string& method, const std::string& target) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
      if (it->method == method && target.find(it->part) != std::string::npos) {
        // Copied first, because erasing destroys the entry. The first match in scripted order is
        // used once; faults for other requests stay queued.
        Fault f = it->fault;
        faults_.erase(it);
        return f;
      }
    }
    return std::nullopt;
  }

  static void drop(httplib::Response& res, const std::string& partial) {
    res.status = 200;
    // Announces 1000 bytes more than it will send. With "piece" the length is 1005: the call at
    // offset 0 sends 5 bytes, and the call at offset 5 returns false, which ends the connection
    // short of the promise.
    res.set_content_provider(partial.size() + 1000, "application/json",
                             [partial](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < partial.size())
                                 return sink.write(partial.data() + offset, partial.size() - offset);
                               return false;
                             });
  }

  // Runs `act` under the lock unless a fault answers instead.
  template <class F>
  void handle(const httplib::Request& req, httplib::Response& res, F&& act) {
    // Held while act runs, so act must not call the public methods that lock again.
    std::lock_guard lock(mu_);
    // Logged before anything can refuse the request, so failed attempts are counted too.
    log_.push_back(req.method + " " + req.target);
    if (auto f = take_fault(req.method, req.target)) {
      // Runs the real action and then replaces its answer, as when a server does the work but the
      // reply is lost. A fault is applied before the token check.
      if (f->perform) act(req, res);
      if (f->drop) return drop(res, f->partial);
      res.status = f->status;
      res.set_content(f->body, "application/json");
      return;
    }
    // The token endpoint is exempt, since a client calls it to obtain the token in the first
    // place.
    if (req.path.rfind("/token", 0) != 0 && req.get_header_value("Authorization") != "Bearer " + token_) {
      res.status = 401;
      res.set_content("{\"error\":{\"code\":401}}", "application/json");
      return;
    }
    act(req, res);
  }

  void json(httplib::Response& res, const Json& j, int status = 200) {
    res.status = status;
    res.set_content(dump_json(j), "application/json");
  }

  void routes() {
    server_.Get("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
    });
    server_.Post("/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) {
        auto body = parse_json_strict(req.body);
        if (!body || !body->contains("name") || !body->contains("parents")) return json(res, Json{{"error", 400}}, 400);
        // Without a MIME type the item becomes a plain file, never a folder.
        std::string mime = body->contains("mimeType") ? (*body)["mimeType"].get<std::string>() : "text/plain";
        // The twin is added first and so gets the earlier place and time. Creating a folder leaves
        // it waiting for the next file.
        if (twin_ && mime != kFolder) {
          // Another device made the same file a moment earlier.
          add_locked((*body)["parents"][0].get<std::string>(), (*body)["name"].get<std::string>(), "text/markdown",
                     *twin_);
          twin_.reset();
        }
        // A create makes an empty item; the content follows through the upload address.
        auto id = add_locked((*body)["parents"][0].get<std::string>(), (*body)["name"].get<std::string>(), mime, "");
        json(res, Json{{"kind", "drive#file"}, {"id", id}});
      });
    });
    server_.Get(R"(/drive/v3/files/([A-Za-z0-9_-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) {
        auto it = items_.find(req.matches[1]);
        // Trashed items are still found by id; only deleted or unknown ones give 404.
        if (it == items_.end()) return json(res, Json{{"error", 404}}, 404);
        if (req.get_param_value("alt") == "media") {
          res.status = 200;
          // Opened now, read after the lock is given back: a replacement
          // meanwhile does not change what this answer sends.
          auto fd = std::make_shared<UniqueFd>(::open(blob_path(it->second.id).c_str(), O_RDONLY | O_CLOEXEC));
          // An empty file has nothing to stream, and a folder, whose size is 0, ends here as well.
          if (it->second.size == 0 || fd->get() < 0) return res.set_content("", "application/octet-stream");
          res.set_content_provider(
              it->second.size, "application/octet-stream", [fd](size_t offset, size_t length, httplib::DataSink& sink) {
                char buf[65536];
                // Reads at the given offset, at most 64 KiB at a time; the server calls again
                // until the announced size is reached. Getting nothing before that breaks the
                // answer off.
                ssize_t n = ::pread(fd->get(), buf, std::min(length, sizeof buf), static_cast<off_t>(offset));
                if (n <= 0) return false;
                return sink.write(buf, static_cast<size_t>(n));
              });
          return;
        }
        json(res, to_json_item(it->second));
      });
    });
    server_.Patch(R"(/drive/v3/files/([A-Za-z0-9_-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) {
        auto it = items_.find(req.matches[1]);
        if (it == items_.end()) return json(res, Json{{"error", 404}}, 404);
        auto body = parse_json_strict(req.body);
        // Trashing is the only change this route makes; other bodies get the same answer and alter
        // nothing. The item keeps its record and its place in order_, and the items below a
        // trashed folder are not marked.
        if (body && body->value("trashed", false)) {
          it->second.trashed = true;
          changes_.push_back(it->second.id);
        }
        json(res, Json{{"id", it->second.id}});
      });
    });
    server_.Delete(R"(/drive/v3/files/([A-Za-z0-9_-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) {
        auto it = items_.find(req.matches[1]);
        if (it == items_.end()) return json(res, Json{{"error", 404}}, 404);
        // Everything that needs the item comes before the erase, which ends the iterator. That is
        // why the id is taken from the request afterwards.
        changes_.push_back(it->second.id);
        std::error_code ec;
        std::filesystem::remove(blob_path(it->second.id), ec);
        items_.erase(it);
        std::erase(order_, std::string(req.matches[1]));
        res.status = 204;
      });
    });
    // The body goes to a file as it arrives, before the lock is taken.
    server_.Patch(R"(/upload/drive/v3/files/([A-Za-z0-9_-]+))",
                  [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
                    // Uploads may arrive at the same time and no lock is held here, so an atomic
                    // counter gives each its own file name, distinct from the item ids.
                    const auto incoming = blobs_ / ("incoming-" + std::to_string(++incoming_));
                    crypto::Md5Stream md5;
                    uint64_t size = 0;
                    bool whole = false;
                    {
                      // The block closes the file before it is renamed into place.
                      std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
                      whole = content([&](const char* data, size_t n) {
                        // Written and hashed piece by piece, so a huge body is not held in memory.
                        out.write(data, static_cast<std::streamsize>(n));
                        md5.update(std::string_view(data, n));
                        size += n;
                        return true;
                      });
                    }
                    // A body that broke off changes nothing, as on Drive.
                    if (!whole) {
                      std::error_code ec;
                      std::filesystem::remove(incoming, ec);
                      // Returns without going through handle, so a broken upload is not logged and
                      // uses up no scripted fault.
                      res.status = 400;
                      return;
                    }
                    const std::string sum = md5.hex();
                    // The wrong sum is the checksum of the right one's text. Only the answer
                    // carries it; the stored item keeps the correct value.
                    const std::string answered = wrong_md5_ ? google::md5_hex_of(sum) : sum;
                    handle(req, res, [&](const httplib::Request& req, httplib::Response& res) {
                      auto it = items_.find(req.matches[1]);
                      if (it == items_.end()) return json(res, Json{{"error", 404}}, 404);
                      // Refuses requests that are not a plain media upload, so a client using
                      // another form fails the test.
                      if (req.get_param_value("uploadType") != "media" ||
                          req.get_header_value("Content-Type") != "application/octet-stream")
                        return json(res, Json{{"error", 400}}, 400);
                      // Swaps the complete file in under the item's name. A download already under
                      // way keeps reading the old file through its open descriptor.
                      std::filesystem::rename(incoming, blob_path(it->second.id));
                      it->second.size = size;
                      it->second.md5 = sum;
                      it->second.modified_s = tick();
                      changes_.push_back(it->second.id);
                      json(res, Json{{"md5Checksum", answered}});
                    });
                    std::error_code ec;
                    // Clears up after a fault or a refusal. After a successful rename the name is
                    // gone and this does nothing.
                    std::filesystem::remove(incoming, ec);
                  });
    server_.Get("/drive/v3/changes/startPageToken", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request&, httplib::Response& res) {
        // The position just after the last change, so a client starting here sees later changes
        // only.
        json(res, Json{{"startPageToken", std::to_string(change_base_ + changes_.size())}});
      });
    });
    server_.Get("/drive/v3/changes", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) {
        size_t pos = 0;
        try {
          // Throws for a missing or non-numeric token, which becomes a 400.
          pos = std::stoul(req.get_param_value("pageToken"));
        } catch (...) {
          return json(res, Json{{"error", 400}}, 400);
        }
        // A token equal to the end is valid and gives an empty list; one below the base or beyond
        // the end is answered as expired.
        if (pos < change_base_ || pos > change_base_ + changes_.size()) return json(res, Json{{"error", 410}}, 410);
        Json ch = Json::array();
        // With base 1 and three changes, token 2 starts at index 1, returns two entries and hands
        // out token 4. Everything comes in one page, and an id appears once for each change.
        for (size_t i = pos - change_base_; i < changes_.size(); ++i) ch.push_back(Json{{"fileId", changes_[i]}});
        json(res, Json{{"changes", ch}, {"newStartPageToken", std::to_string(change_base_ + changes_.size())}});
      });
    });
    server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      handle(req, res, [this](const httplib::Request& req, httplib::Response& res) {
        // Kept even if no answer is queued, so a test can still see what was sent.
        token_forms_.push_back(req.body);
        if (token_answers_.empty()) return json(res, Json{{"error", "no answer scripted"}}, 500);
        // Copied out before the entry is removed from the queue.
        auto [status, body] = token_answers_.front();
        token_answers_.pop_front();
        res.status = status;
        res.set_content(body, "application/json");
      });
    });
  }

  void list(const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> name;
    std::string parent;
    if (!parse_query(req.get_param_value("q"), name, parent)) return json(res, Json{{"error", "bad q"}}, 400);
    // Pointers into the map are enough, as the lock is held until the answer has been built.
    std::vector<const FakeItem*> hits;
    for (auto& id : order_) {
      auto& it = items_.at(id);
      if (it.parent == parent && !it.trashed && (!name || it.name == *name)) hits.push_back(&it);
    }
    // Asking for createdTime keeps the creation order, so a client that relies on the oldest item
    // must ask for it.
    if (newest_first_ && req.get_param_value("orderBy") != "createdTime") std::reverse(hits.begin(), hits.end());
    size_t page = page_size_;
    if (req.has_param("pageSize")) page = std::min<size_t>(page, std::stoul(req.get_param_value("pageSize")));
    size_t start = 0;
    // Tokens are the letter p and an offset into the hits: "p4" continues at index 4.
    if (req.has_param("pageToken")) start = std::stoul(req.get_param_value("pageToken").substr(1));
    Json files = Json::array();
    for (size_t i = start; i < hits.size() && i < start + page; ++i) files.push_back(to_json_item(*hits[i]));
    Json out = Json::object();
    // Sent only if hits remain. With five hits and pages of two, the page starting at 4 reaches
    // past the end and carries no token.
    if (start + page < hits.size()) out["nextPageToken"] = "p" + std::to_string(start + page);
    out["files"] = files;
    json(res, out);
  }

  httplib::Server server_;
  std::filesystem::path blobs_;
  std::atomic<uint64_t> incoming_{0};
  std::thread thread_;
  int port_ = 0;
  // Guards the items, the order and change lists, the faults, the log and the token data. It is
  // mutable so that const readers can lock it.
  mutable std::mutex mu_;
  std::map<std::string, FakeItem> items_;
  std::vector<std::string> order_;
  std::vector<std::string> changes_;
  // The number of the first entry in changes_; a token minus this is an index into the list.
  size_t change_base_ = 1;
  std::deque<Scripted> faults_;
  std::vector<std::string> log_;
  std::deque<std::pair<int, std::string>> token_answers_;
  std::vector<std::string> token_forms_;
  std::string token_ = "good-token";
  uint64_t next_id_ = 0;
  uint64_t clock_ = 0;
  // This and the two switches below are atomic because tests set them without the lock while
  // server threads read them.
  std::atomic<size_t> page_size_{1000};
  std::atomic<bool> wrong_md5_{false};
  std::atomic<bool> newest_first_{false};
};

// Records the retry sleeps instead of sleeping.
struct RecordingSleeper : Sleeper {
  std::shared_ptr<std::vector<long>> slept = std::make_shared<std::vector<long>>();
  // Returns at once, so a test of all retries skips 3.5 seconds of waiting. The lock covers calls
  // from several threads.
  void sleep_ms(uint64_t ms) override {
    std::lock_guard lock(mu);
    slept->push_back(static_cast<long>(ms));
  }
  // Hands out a plain pointer to this object, so the sleeper must outlive whatever keeps it.
  Sleeper* fn() { return this; }

 private:
  std::mutex mu;
};

}  // namespace zudoze::testing
