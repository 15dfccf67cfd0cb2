// Native PDF export with the real web view, run under a display (Xvfb):
// documents are exported through the command table, the PDFs checked with
// poppler's tools, and the event and the temporary files watched.
//
// Prints "PASS <case>" or "FAIL <case>: <why>" per case and exits non-zero
// when any case failed.
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatcher.h"
#include "common/fs.h"
#include "common/thread_pool.h"
#include "host/gtk/pdf_export.h"

// The macro steers qpdf's own headers, so it has to be defined before the first of them is
// included; moved below them it would have no effect.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace {

namespace stdfs = std::filesystem;
using zudoze::Json;

// One command's reply. `json` holds serialized JSON, not plain text, so a string reply still
// carries its quotes and a command without a result reads as the four letters null.
struct Answer {
  bool ok = false;
  std::string json;
};

// Collects the events the app emits, in order of arrival. The list only grows, so a case notes how
// many events of a name exist before it acts, and the entry at that index afterwards is the first
// one it caused.
struct Events : zudoze::platform::EventSink {
  void emit(const std::string& event, Json payload) override {
    std::lock_guard lock(mu);
    list.emplace_back(event, std::move(payload));
    // `run_until` sleeps inside a blocking main-loop iteration and tests its condition only
    // between iterations. Without this wakeup an event emitted on another thread would stay
    // unnoticed until some unrelated source fired.
    g_main_context_wakeup(nullptr);
  }
  // Hands out copies made under the lock, so a caller can index and compare the result while
  // further events arrive. Payloads keep their order of emission; an unknown name gives an empty
  // vector.
  std::vector<Json> named(const std::string& name) {
    std::lock_guard lock(mu);
    std::vector<Json> out;
    for (auto& [n, p] : list)
      if (n == name) out.push_back(p);
    return out;
  }
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> list;
};

// The command table with its two thread pools, plus the main-loop pumping the web view needs. One
// harness serves all the cases of a run, so events of earlier cases are still listed when a later
// one starts.
struct Harness {
  Harness()
      : dispatcher(std::make_shared<zudoze::ThreadPool>(2, "pdf-workers"),
                   std::make_shared<zudoze::ThreadPool>(1, "pdf-blocking")) {
    // `app` is given the address of a sibling member. The harness therefore has to stay where it
    // was built; the mutex inside `Events` already rules out copying or moving it.
    app.events = &events;
    zudoze::commands::register_pdf_commands(dispatcher);
  }

  // Sends a request and runs the main loop until it is answered.
  Answer call(const std::string& name, nlohmann::json args) {
    // The reply slot is shared with the callback, not kept on this stack frame: if the wait below
    // runs into its cap, a late answer still finds a live mutex and optional to write to. The
    // mutex covers an answer given on another thread.
    auto slot = std::make_shared<std::pair<std::mutex, std::optional<Answer>>>();
    zudoze::commands::Call c(name, std::move(args), &app, nullptr, [slot](bool ok, std::string json) {
      std::lock_guard lock(slot->first);
      slot->second = Answer{ok, std::move(json)};
      g_main_context_wakeup(nullptr);
    });
    // A command the table does not take gets no callback, so waiting for one would last until the
    // cap. The inner quotes make the text a JSON string like any other error reply.
    if (!dispatcher.dispatch(std::move(c))) return Answer{false, "\"not routed\""};
    run_until([&] {
      std::lock_guard lock(slot->first);
      return slot->second.has_value();
    });
    std::lock_guard lock(slot->first);
    return slot->second.value_or(Answer{false, "\"no answer\""});
  }

  // Runs the main loop until `done` holds; a generous cap keeps a broken
  // build from hanging the run (it is no measure of speed).
  template <class F>
  bool run_until(F done, guint cap_seconds = 90) {
    // The timeout callback gets the address of this local, so the source must never outlive the
    // function. Either it has fired and removed itself, or it is removed below before returning.
    bool expired = false;
    guint id = g_timeout_add_seconds(
        cap_seconds,
        [](gpointer p) -> gboolean {
          *static_cast<bool*>(p) = true;
          return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    // A source that has fired is already gone through G_SOURCE_REMOVE, and removing its id a
    // second time would make GLib complain. Hence the removal only for a timer that is still
    // pending.
    if (!expired) g_source_remove(id);
    // The condition is asked once more, so a result that came together with the timeout still
    // counts as success. `done` is called many times and has to be free of side effects.
    return done();
  }

  // Lets pending main-loop work (a second, unwanted event) happen.
  void settle() {
    // Unlike `run_until` this always spends the full 1.5 seconds, because the absence of an event
    // can only be shown by waiting for it. Cases call it before they compare the exact number of
    // events.
    bool over = false;
    g_timeout_add(
        1500,
        [](gpointer p) -> gboolean {
          *static_cast<bool*>(p) = true;
          return G_SOURCE_REMOVE;
        },
        &over);
    while (!over) g_main_context_iteration(nullptr, TRUE);
  }

  // Members are destroyed in reverse order: the dispatcher goes first, while the event sink and
  // the app handle that its calls were given still exist. Keep the dispatcher last.
  zudoze::platform::AppHandle app;
  Events events;
  zudoze::commands::Dispatcher dispatcher;
};

// Plain integers suffice, since cases are run and destroyed one after another on the main thread.
int passed = 0, failed = 0;

// Gathers the problems of one case and reports them when it goes out of scope. A failed check does
// not stop the case, so one run shows every complaint; code after a check must therefore cope with
// the checked condition being false.
struct Case {
  explicit Case(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<std::string> problems;
  // `why` is built by the caller whether or not the check holds, so the expression for it has to
  // be valid in the good case as well.
  void check(bool ok, const std::string& why) {
    if (!ok) problems.push_back(why);
  }
  // The verdict is printed here, so the counters are right only once the case object is gone. A
  // case declared inside a loop reports once per turn, and objects declared after it, such as a
  // listener, are torn down before the line appears.
  ~Case() {
    if (problems.empty()) {
      ++passed;
      std::cout << "PASS " << name << std::endl;
    } else {
      ++failed;
      std::cout << "FAIL " << name << ":";
      for (auto& p : problems) std::cout << " [" << p << "]";
      std::cout << std::endl;
    }
  }
};

// Returns what the shell command wrote to standard output; the exit status is dropped. Callers
// that want a tool's error message in their failure text add 2>&1, and a command that cannot be
// started gives an empty string, which then fails the caller's search for text.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Makes one shell word of any path. Inside single quotes only the quote itself is special, so it
// is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Names of the export's temporary files present right now. Cases take this set before and after an
// export and compare the two, so files already lying there from another run do not count against
// them.
std::set<std::string> export_temp_files() {
  std::set<std::string> out;
  auto dir = zudoze::private_temp_dir();
  // With no private folder the set is empty, both before and after, so the comparison then has
  // nothing to object to.
  if (!dir.ok()) return out;
  std::error_code ec;
  for (auto& e : stdfs::directory_iterator(*dir, ec)) {
    auto n = e.path().filename().string();
    if (n.rfind("zudoze-export-", 0) == 0) out.insert(n);
  }
  return out;
}

// The run's own scratch folder, set in `main` before the first case. Outputs and fixtures go below
// it, and it is removed at the end unless --keep was given.
std::string g_dir;

// Counts unfinished outputs by their dotted prefix, directly in the scratch folder and not in
// folders below it. Here an absolute zero is expected, not a before and after comparison, because
// the folder is fresh for each run.
size_t partial_files() {
  size_t n = 0;
  std::error_code ec;
  for (auto& e : stdfs::directory_iterator(g_dir, ec))
    if (e.path().filename().string().rfind(".zudoze-export-", 0) == 0) ++n;
  return n;
}

// The script is a probe: if it ran, it would replace the empty paragraph by words telling whether
// the message bridge was there, whether a local file could be read, and SCRIPTRAN. The export is
// expected to show none of it, and the accented words test the encoding on the way into the PDF.
const char* kDocument = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Export</title>
<style>body { font-family: sans-serif; } h1 { color: #123; }</style></head>
<body><h1>Quarterly Zebra Report</h1>
<p>Grüße aus dem Export – naïve café</p>
<p id="probe"></p>
<script>
  var probe = document.getElementById('probe');
  var bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudoze;
  var local = 'LOCALBLOCKED';
  try {
    var x = new XMLHttpRequest();
    x.open('GET', 'file:///etc/hostname', false);
    x.send();
    if (x.responseText.length > 0) local = 'LOCALREAD';
  } catch (e) {}
  probe.textContent = (bridge ? 'BRIDGEPRESENT' : 'NOBRIDGE') + ' ' + local + ' SCRIPTRAN';
</script>
</body></html>)";

// One export of kDocument to `out`: the command answers at once, exactly one
// "pdf-export-done" follows, and its payload is returned when it came.
std::optional<Json> export_kdocument(Harness& h, Case& c, const std::string& out) {
  // Taken before the command is sent. Counting afterwards could already include the new event, and
  // the wait below would then run to its cap.
  const size_t events_before = h.events.named("pdf-export-done").size();
  Answer a = h.call("export_pdf_native", {{"html", kDocument}, {"outputPath", out}});
  c.check(a.ok && a.json == "null", "command answer: " + a.json);
  bool arrived = h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; });
  c.check(arrived, "no pdf-export-done");
  // Waiting stops at the first event, so a second one for the same export would go unseen without
  // this pause.
  h.settle();
  auto done = h.events.named("pdf-export-done");
  c.check(done.size() == events_before + 1, "events: " + std::to_string(done.size() - events_before));
  // Picks the first event caused by this export by its index, which stays right even if an
  // unwanted second one followed.
  if (done.size() > events_before) return done[events_before];
  return std::nullopt;
}

// The output path already holds a file that is no PDF, so the text and page size found later can
// only come from a finished replacement. The case also watches both places where leftovers could
// remain: the private temporary folder and the folder of the output.
void export_known_document(Harness& h) {
  Case c{"known document becomes an A4 PDF with its text"};
  const std::string out = g_dir + "/known.pdf";
  (void)zudoze::write_file_atomic(out, "an older export");  // replaced only by a finished PDF
  const auto temps_before = export_temp_files();

  if (auto p = export_kdocument(h, c, out))
    c.check(p->dump() == Json{{"ok", true}, {"outputPath", out}}.dump(), "payload: " + p->dump());
  const std::string text = run("pdftotext -enc UTF-8 " + quoted(out) + " - 2>&1");
  c.check(text.find("Quarterly Zebra Report") != std::string::npos, "text missing: " + text.substr(0, 200));
  c.check(text.find("Grüße aus dem Export") != std::string::npos, "UTF-8 text missing");
  c.check(text.find("SCRIPTRAN") == std::string::npos, "the document's script ran");
  const std::string info = run("pdfinfo " + quoted(out) + " 2>&1");
  // pdfinfo adds the paper name in brackets only when the page measures match a known size, so
  // this one search covers width and height together.
  c.check(info.find("(A4)") != std::string::npos, "page size: " + info);
  c.check(export_temp_files() == temps_before, "temporary document left behind");
  c.check(partial_files() == 0, "a partial PDF was left beside the output");
}

// A loopback HTTP listener that answers every request with an empty page and
// remembers the request lines it saw.
struct Listener {
  // `answer(n)` is the whole HTTP answer to the n-th request (from 1).
  explicit Listener(std::function<std::string(size_t)> answer = {}) : reply(std::move(answer)) {
    // The port in the zeroed address is 0, which lets the kernel choose a free one; `getsockname`
    // then tells which. If a step fails, `port` stays 0 and no thread is started, and the cases
    // check for that before trusting an empty request list.
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port = ntohs(a.sin_port);
    worker = std::thread([this] {
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // The poll ends after at most 100 ms so that the loop gets to look at `stop`. A blocking
        // `accept` would keep the destructor waiting in `join` for a connection that never comes.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        char buf[2048];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        {
          std::lock_guard lock(mu);
          // A connection closed without a byte is still recorded, as an empty line, so even a bare
          // connect counts as contact. Otherwise only the text up to the first carriage return is
          // kept, the request line.
          std::string req = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
          seen.push_back(req.substr(0, req.find('\r')));
        }
        // The entry was added just above, so the size of the list is the number of this request:
        // the first one gets answer 1.
        const std::string answer =
            reply ? reply(seen.size()) : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~Listener() {
    // The order matters: the worker uses the socket until it has been joined, so the descriptor
    // may be closed only after that. Joining is skipped when the constructor gave up before
    // starting the thread.
    stop = true;
    if (worker.joinable()) worker.join();
    if (fd >= 0) ::close(fd);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mu);
    return seen;
  }
  std::function<std::string(size_t)> reply;
  int fd = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread worker;
  std::mutex mu;
  std::vector<std::string> seen;
};

// Looks for script activity from two sides: the probe paragraph in the PDF must keep its static
// text, and the loopback server must see no request. Each script, event attribute and image has
// its own suffix, so a failure names the path that got through.
void document_scripts_do_not_run(Harness& h) {
  Case c{"a document's scripts and event attributes do not run in the export view"};
  Listener server;
  c.check(server.port > 0, "no loopback listener");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port) + "/exfil?data=";
  // The raw string needs the HTML delimiter because the event attributes contain a closing bracket
  // followed by a double quote, which would end a plain raw string early.
  const std::string doc = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<h1>Script Free</h1><p id="probe">STATICTEXT</p>
<script>
  document.getElementById('probe').textContent = 'SCRIPTRAN';
  fetch('BASEfetch');
  new Image().src = 'BASEimage';
  var x = new XMLHttpRequest(); x.open('GET', 'BASExhr'); x.send();
</script>
<img src="data:," onerror="fetch('BASEonerror')">
<svg onload="fetch('BASEsvg')"><rect width="10" height="10"/></svg>
</body></html>)HTML";
  std::string html = doc;
  // The search goes on behind the inserted address, not at its start, so replaced text is not
  // scanned again.
  for (size_t at = html.find("BASE"); at != std::string::npos; at = html.find("BASE", at + base.size()))
    html.replace(at, 4, base);
  const std::string out = g_dir + "/scripted.pdf";
  const size_t events_before = h.events.named("pdf-export-done").size();
  Answer a = h.call("export_pdf_native", {{"html", html}, {"outputPath", out}});
  c.check(a.ok, "command answer: " + a.json);
  h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; });
  h.settle();
  auto done = h.events.named("pdf-export-done");
  // The size is tested first, so `back()` is reached only when there is an event. The fallback
  // false makes a payload without the key count as a failed export.
  c.check(done.size() == events_before + 1 && done.back().value("ok", false), "the PDF was not produced");
  const std::string text = run("pdftotext " + quoted(out) + " - 2>&1");
  c.check(text.find("Script Free") != std::string::npos, "text: " + text.substr(0, 200));
  c.check(text.find("STATICTEXT") != std::string::npos && text.find("SCRIPTRAN") == std::string::npos,
          "the document's script ran");
  for (auto& r : server.requests()) c.check(false, "the listener saw " + r);
}

// Exports `html` as the note at `note_path` whose pictures are `pictures`, checks that one
// finished PDF came of it, and returns pdfimages' list of the pictures in it.
std::string export_pictured(Harness& h, Case& c, const std::string& html, const std::string& out,
                            const std::string& note_path, const Json& pictures) {
  const size_t events_before = h.events.named("pdf-export-done").size();
  Answer a = h.call("export_pdf_native",
                    {{"html", html}, {"outputPath", out}, {"notePath", note_path}, {"pictures", pictures}});
  c.check(a.ok, "command answer: " + a.json);
  c.check(h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; }), "no pdf-export-done");
  h.settle();
  auto done = h.events.named("pdf-export-done");
  c.check(done.size() == events_before + 1 && done.back().value("ok", false), "the PDF was not produced");
  return run("pdfimages -list " + quoted(out) + " 2>&1");
}

// Moves on by one character after each hit, so overlapping matches count too.
size_t times_in(const std::string& text, const char* what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
  return n;
}

// Two pictures of different sizes tell inside from outside: 40x30 lies beside the note, 41x31 two
// folders above it. The refused ones are a plain parent path, two percent-encoded spellings of it,
// an index past the end (9 of 4 entries), an index with a trailing letter, and an address that
// bypasses the list.
void pictures_come_from_the_notes_reach(Harness& h) {
  Case c{"the export view is served the pictures the note may reach, and no others"};
  const std::string folder = g_dir + "/a/b";
  stdfs::create_directories(folder);
  run("convert -size 40x30 gradient:red-yellow " + quoted(folder + "/in.png") +
      " && convert -size 41x31 gradient:blue-cyan " + quoted(g_dir + "/secret.png") + " 2>&1");
  // Without this check a missing convert tool would look like correctly refused pictures.
  c.check(stdfs::exists(folder + "/in.png") && stdfs::exists(g_dir + "/secret.png"), "pictures not made");
  std::string html = "<!DOCTYPE html><html><body><p>Pictured</p>";
  for (const char* src : {"pic/0", "pic/1", "pic/2", "pic/3", "pic/9", "pic/0x", "../secret.png"})
    html += std::string("<img width=\"40\" height=\"30\" src=\"") + src + "\">";
  html += "</body></html>";
  const Json pictures = Json::array({"in.png", "../../secret.png", "..%2f..%2fsecret.png", "%2e%2e/%2e%2e/secret.png"});
  // The patterns below depend on the column widths of pdfimages' table. The wanted row includes
  // the type, so a mask of the same size is not counted as a second picture, while the forbidden
  // size is searched for in rows of every type.
  const std::string list = export_pictured(h, c, html, g_dir + "/pictures.pdf", folder + "/note.md", pictures);
  // The picture inside is drawn once and the one outside (of another size)
  // never: refused ones show the engine's small broken-picture mark.
  c.check(times_in(list, " image      40    30 ") == 1 && times_in(list, " 41    31 ") == 0,
          "pictures in the PDF: " + list);
}

// A folder of notes from a stranger keeps links and FIFOs: a picture linked
// to a file outside the note's reach, to a device or to nothing readable, and
// a FIFO named like a picture. The export finishes (nothing blocks the main
// thread) and draws only the picture that really is beside the note.
void linked_pictures_are_judged_where_they_lead(Harness& h) {
  Case c{"the export view is served no picture whose link leads out, to a device or to a FIFO"};
  const std::string top = g_dir + "/links";
  const std::string folder = top + "/kb/notes/sub";
  stdfs::create_directories(folder);
  stdfs::create_directories(top + "/secret");
  run("convert -size 40x30 gradient:red-yellow " + quoted(folder + "/in.png") +
      " && convert -size 43x33 gradient:blue-cyan " + quoted(top + "/secret/secret.png") + " 2>&1");
  std::error_code ec;
  // The first link is relative and the second absolute, both to the same file. Three steps up from
  // kb/notes/sub is the top folder, so the relative one ends at secret/secret.png and its name
  // alone does not show where it leads.
  stdfs::create_symlink("../../../secret/secret.png", folder + "/logo.png", ec);
  stdfs::create_symlink(top + "/secret/secret.png", folder + "/diagram.png", ec);
  // Reading this device never reaches an end, so an export that opened it as a picture would not
  // finish.
  stdfs::create_symlink("/dev/zero", folder + "/zero.png", ec);
  stdfs::create_symlink("/proc/self/environ", folder + "/env.png", ec);
  // Opening a FIFO for reading waits until somebody opens it for writing, which nobody does here.
  // An export that opened it in the ordinary way would hang, and the case would fail by running
  // into the cap.
  c.check(::mkfifo((folder + "/pic.png").c_str(), 0600) == 0, "no FIFO made");
  std::string html = "<!DOCTYPE html><html><body><p>Linked</p>";
  for (int i = 0; i < 6; ++i) html += "<img width=\"40\" height=\"30\" src=\"pic/" + std::to_string(i) + "\">";
  html += "</body></html>";
  const Json pictures = Json::array({"in.png", "logo.png", "diagram.png", "zero.png", "env.png", "pic.png"});
  const std::string list = export_pictured(h, c, html, top + "/linked.pdf", folder + "/note.md", pictures);
  c.check(times_in(list, " image      40    30 ") == 1 && times_in(list, " 43    33 ") == 0,
          "pictures in the PDF: " + list);
}

// Where the words of each page lie, from pdftotext's bounding boxes (points).
struct PageBox {
  double width = 0, height = 0;
  double left = 1e9, right = 0, top = 1e9, bottom = 0;
  int words = 0;
};

std::vector<PageBox> word_boxes(const std::string& pdf) {
  std::vector<PageBox> pages;
  const std::string xml = run("pdftotext -bbox " + quoted(pdf) + " - 2>/dev/null");
  // The leading space keeps a name from matching inside a longer one. The value begins behind the
  // space, the name, the equals sign and the quote, hence the length plus 3: 8 characters on for
  // width. `atof` stops at the closing quote, and a missing attribute gives 0.
  auto attr = [](const std::string& tag, const char* name) {
    auto at = tag.find(std::string(" ") + name + "=\"");
    return at == std::string::npos ? 0.0 : std::atof(tag.c_str() + at + std::strlen(name) + 3);
  };
  // Walks from tag to tag without an XML parser, which is enough for this flat output: a page tag
  // opens a new box and the word tags after it widen that box. Words before any page are ignored.
  for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = xml.substr(at, end - at);
    if (tag.rfind("<page ", 0) == 0) {
      pages.push_back({});
      pages.back().width = attr(tag, "width");
      pages.back().height = attr(tag, "height");
    } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
      PageBox& p = pages.back();
      p.left = std::min(p.left, attr(tag, "xMin"));
      p.right = std::max(p.right, attr(tag, "xMax"));
      p.top = std::min(p.top, attr(tag, "yMin"));
      p.bottom = std::max(p.bottom, attr(tag, "yMax"));
      ++p.words;
    }
  }
  return pages;
}

void pages_keep_their_margins(Harness& h) {
  Case c{"every page keeps the document's 18 mm margins"};
  // At 12 points and a line height of 1.5 each line takes 18 points. A4 less two margins leaves
  // about 740 points, or 41 lines, so 160 lines fill more than three pages and the full ones test
  // the bottom margin.
  std::string body;
  for (int i = 1; i <= 160; ++i)
    body += "<p>Line " + std::to_string(i) + " of a document long enough to fill three pages with words</p>";
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>@page{size:A4;margin:18mm}"
      "html,body{margin:0;padding:0}p{margin:0;font:12pt/1.5 sans-serif}</style></head><body>" +
      body + "</body></html>";
  const std::string out = g_dir + "/margins.pdf";
  const size_t events_before = h.events.named("pdf-export-done").size();
  Answer a = h.call("export_pdf_native", {{"html", html}, {"outputPath", out}});
  c.check(a.ok, "command answer: " + a.json);
  c.check(h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; }), "no pdf-export-done");
  const auto pages = word_boxes(out);
  c.check(pages.size() >= 3, "pages: " + std::to_string(pages.size()));
  // 18 mm is 51.0 points; the glyphs of a line sit a little inside its box.
  const double margin = 18 / 25.4 * 72, slack = 0.5;
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageBox& p = pages[i];
    const std::string at = "page " + std::to_string(i + 1) + ": ";
    // An empty page still has the starting values, and its right edge of 0 and top of 1e9 would
    // give meaningless distances.
    if (p.words == 0) continue;
    c.check(p.left >= margin - slack, at + "left " + std::to_string(p.left));
    c.check(p.top >= margin - slack, at + "top " + std::to_string(p.top));
    // pdftotext measures y downwards from the top of the page, so the lower margin is what remains
    // of the height below the lowest word.
    c.check(p.height - p.bottom >= margin - slack, at + "bottom " + std::to_string(p.height - p.bottom));
    c.check(p.width - p.right >= margin - slack, at + "right " + std::to_string(p.width - p.right));
  }
}

// The command itself still answers ok, as `export_kdocument` checks; the failure is reported in
// the event. The payload then has exactly one key more than a successful one, the error text.
void export_to_unwritable_path(Harness& h) {
  Case c{"unwritable output gives ok false and still cleans up"};
  const std::string blocker = g_dir + "/not-a-folder";
  (void)zudoze::write_file_atomic(blocker, "x");
  const std::string out = blocker + "/out.pdf";  // the parent is a file: refused even for root
  const auto temps_before = export_temp_files();

  if (auto payload = export_kdocument(h, c, out)) {
    const Json& p = *payload;
    auto keys = std::vector<std::string>{};
    for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
    // Compares names and order as the payload iterates them, which is alphabetical, so the
    // expected list is written that way. An extra key fails as well as a missing one.
    c.check(keys == std::vector<std::string>{"error", "ok", "outputPath"}, "payload keys: " + p.dump());
    // The fallback is true here, the opposite of the cases that expect success, so a payload
    // without the key fails the check.
    c.check(p.value("ok", true) == false, "payload: " + p.dump());
    c.check(p.contains("error") && p["error"].is_string() && !p["error"].get<std::string>().empty(),
            "no error text: " + p.dump());
    std::cout << "  (error text: " << p.value("error", std::string()) << ")" << std::endl;
  }
  c.check(export_temp_files() == temps_before, "temporary document left behind");
}

// The command accepts the request and the refusal arrives as the event. Nothing may appear in the
// working folder, since a relative path would otherwise depend on where the app was started.
void export_relative_path(Harness& h) {
  Case c{"a relative output path gives ok false"};
  const size_t events_before = h.events.named("pdf-export-done").size();
  const auto temps_before = export_temp_files();
  Answer a = h.call("export_pdf_native", {{"html", "<p>x</p>"}, {"outputPath", "relative.pdf"}});
  c.check(a.ok, "command answer: " + a.json);
  h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; });
  h.settle();
  auto done = h.events.named("pdf-export-done");
  c.check(done.size() == events_before + 1, "events: " + std::to_string(done.size() - events_before));
  if (done.size() > events_before) c.check(done.back().value("ok", true) == false, "payload: " + done.back().dump());
  c.check(!stdfs::exists("relative.pdf"), "wrote relative to the working folder");
  c.check(export_temp_files() == temps_before, "temporary document left behind");
}

void overlapping_exports(Harness& h) {
  Case c{"overlapping exports each end once and name their own output"};
  const size_t events_before = h.events.named("pdf-export-done").size();
  const std::string a_out = g_dir + "/first.pdf", b_out = g_dir + "/second.pdf";
  Answer a = h.call("export_pdf_native", {{"html", "<h1>First Alpha</h1>"}, {"outputPath", a_out}});
  // The first call returns once its command is answered, not once its PDF is finished, so this
  // request can arrive while the first export is still under way.
  Answer b = h.call("export_pdf_native", {{"html", "<h1>Second Beta</h1>"}, {"outputPath", b_out}});
  c.check(a.ok && b.ok, "command answers: " + a.json + " " + b.json);
  h.run_until([&] { return h.events.named("pdf-export-done").size() >= events_before + 2; });
  h.settle();
  auto done = h.events.named("pdf-export-done");
  c.check(done.size() == events_before + 2, "events: " + std::to_string(done.size() - events_before));
  // The two exports may finish in either order, so the paths are compared as a set. Two events
  // naming the same output would leave one element and fail the comparison.
  std::set<std::string> paths;
  for (size_t i = events_before; i < done.size(); ++i) {
    c.check(done[i].value("ok", false), "payload: " + done[i].dump());
    paths.insert(done[i].value("outputPath", std::string()));
  }
  c.check(paths == std::set<std::string>{a_out, b_out}, "output paths in the events");
  c.check(run("pdftotext " + quoted(a_out) + " -").find("First Alpha") != std::string::npos, "first PDF text");
  c.check(run("pdftotext " + quoted(b_out) + " -").find("Second Beta") != std::string::npos, "second PDF text");
}

void document_that_navigates(Harness& h) {
  Case c{"a document that tries to leave or reload prints itself once"};
  const size_t events_before = h.events.named("pdf-export-done").size();
  const std::string out = g_dir + "/navigating.pdf";
  // `window.name` survives a reload, so the script could tell a second load from the first and
  // would then add the words Second Load. Their absence from the PDF shows that the page was not
  // loaded again, whichever of the attempts to leave was tried.
  const char* doc = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<h1>Stayed Home</h1>
<script>
  if (window.name !== 'again') { window.name = 'again'; location.reload(); }
  else { document.body.insertAdjacentHTML('beforeend', '<p>Second Load</p>'); }
  window.open('https://example.invalid/popup');
  setTimeout(function () { location.href = 'file:///etc/hostname'; }, 0);
</script></body></html>)";
  Answer a = h.call("export_pdf_native", {{"html", doc}, {"outputPath", out}});
  c.check(a.ok, "command answer: " + a.json);
  h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; });
  h.settle();
  auto done = h.events.named("pdf-export-done");
  c.check(done.size() == events_before + 1, "events: " + std::to_string(done.size() - events_before));
  if (done.size() > events_before) c.check(done.back().value("ok", false), "payload: " + done.back().dump());
  const std::string text = run("pdftotext " + quoted(out) + " - 2>&1");
  c.check(text.find("Stayed Home") != std::string::npos, "text: " + text.substr(0, 200));
  c.check(text.find("Second Load") == std::string::npos, "the page was loaded again");
}

// These requests are refused in the command's own answer, so there is no event to wait for. The
// pause near the end gives an unwanted export time to show itself before the events and temporary
// files are compared.
void argument_and_print_answers(Harness& h) {
  Case c{"print_native and missing keys answer their texts without an export"};
  const size_t events_before = h.events.named("pdf-export-done").size();
  const auto temps_before = export_temp_files();
  Answer p = h.call("print_native", {{"html", "<p>x</p>"}});
  // Error texts come back as JSON strings, so the expected text is serialized too; comparing with
  // the bare words would fail on the quotes.
  c.check(!p.ok && p.json == Json("Native print is only used on macOS.").dump(), "print_native: " + p.json);
  Answer q = h.call("print_native", nlohmann::json::object());
  c.check(!q.ok && q.json == Json("invalid args `html` for command `print_native`: command print_native missing "
                                  "required key html")
                                 .dump(),
          "print_native without html: " + q.json);
  Answer m = h.call("export_pdf_native", {{"html", "<p>x</p>"}});
  c.check(!m.ok && m.json == Json("invalid args `outputPath` for command `export_pdf_native`: command "
                                  "export_pdf_native missing required key outputPath")
                                 .dump(),
          "export without outputPath: " + m.json);
  h.settle();
  c.check(h.events.named("pdf-export-done").size() == events_before, "an event arrived");
  c.check(export_temp_files() == temps_before, "a temporary document was made");
}

// Exports `html` to `out` and answers whether it succeeded.
bool export_document(Harness& h, const std::string& html, const std::string& out, const Json& links = Json::array()) {
  const size_t events_before = h.events.named("pdf-export-done").size();
  Answer a = h.call("export_pdf_native", {{"html", html}, {"outputPath", out}, {"links", links}});
  if (!a.ok) return false;
  // Long documents get a cap of 300 seconds in place of 90. Returning on a timeout also protects
  // the next line, which indexes the new event and needs it to exist.
  if (!h.run_until([&] { return h.events.named("pdf-export-done").size() > events_before; }, 300)) return false;
  return h.events.named("pdf-export-done")[events_before].value("ok", false);
}

// Takes the number as text from pdfinfo's line: skip the 6 characters of the label, then the
// padding, and stop at the line end, so a padded 8 gives "8". The result is empty if the file
// could not be read, which callers must test before converting it.
std::string page_count(const std::string& pdf) {
  const std::string info = run("pdfinfo " + quoted(pdf) + " 2>&1");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return "";
  size_t from = info.find_first_not_of(' ', at + 6), to = info.find('\n', at);
  return info.substr(from, to - from);
}

// A long document is printed by several views at once and merged: every
// page must be there, in order, as one view would print them.
void long_document_keeps_every_page_in_order(Harness& h) {
  Case c{"a long document printed in parts keeps every page in order"};
  // Each paragraph carries its number between Marker and End, so the extracted text shows a lost,
  // repeated or swapped page as a jump in the count. End also stops the number from running into
  // whatever follows it.
  const int kParagraphs = 2500;
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
  for (int i = 1; i <= kParagraphs; ++i)
    html += "<p>Marker" + std::to_string(i) + "End and enough words after it to fill a line of the page " +
            std::string(60, 'x') + "</p>";
  html += "</body></html>";
  const auto temps_before = export_temp_files();
  const std::string parts = g_dir + "/parts.pdf", whole = g_dir + "/whole.pdf";
  c.check(export_document(h, html, parts), "export in parts failed");
  // The same document is printed again by one view, as the yardstick for page count and file size.
  // The setting is not tied to the harness, so it is put back to 0 before the next case.
  zudoze::host::set_pdf_export_parts(1);
  c.check(export_document(h, html, whole), "export with one view failed");
  zudoze::host::set_pdf_export_parts(0);
  h.settle();
  const std::string pages = page_count(parts);
  // The test for empty text comes first because `std::stoi` throws on it. More than 20 pages are
  // demanded so that the comparison is made on a document that is really long.
  c.check(!pages.empty() && std::stoi(pages) > 20 && pages == page_count(whole),
          "pages: " + pages + " in parts, " + page_count(whole) + " with one view");
  const std::string text = run("pdftotext " + quoted(parts) + " - 2>&1");
  // The markers have to read 1, 2, 3 and so on. If the page with 41 to 80 were missing, 81 would
  // turn up where 41 was due; the loop stops there, since every later marker would be off as well.
  int expected = 1;
  for (size_t at = text.find("Marker"); at != std::string::npos; at = text.find("Marker", at + 6)) {
    const int n = std::atoi(text.c_str() + at + 6);
    if (n != expected) {
      c.check(false, "marker " + std::to_string(n) + " where " + std::to_string(expected) + " was due");
      break;
    }
    ++expected;
  }
  // `expected` is one ahead of the last marker found, so a complete text ends at 2501. This also
  // catches pages lost at the end, where no later marker shows a gap.
  c.check(expected == kParagraphs + 1, "markers found: " + std::to_string(expected - 1));
  // Each part embeds the fonts it used; the merged file carries them once.
  std::error_code ec;
  const auto parts_size = stdfs::file_size(parts, ec), whole_size = stdfs::file_size(whole, ec);
  // Allows the merged file at most a tenth more than the single print, in whole numbers: 1,000,000
  // bytes would permit 1,100,000.
  c.check(parts_size * 10 <= whole_size * 11,
          "merged file " + std::to_string(parts_size) + " bytes, one view " + std::to_string(whole_size));
  c.check(export_temp_files() == temps_before, "a part or the document was left behind");
  c.check(partial_files() == 0, "a partial PDF was left beside the output");
}
// Every view of a long document lays out the same bytes: a web picture that
// answers each request differently (a live chart, a failed request) must
// not make the views paginate differently and the merged file skip or
// repeat pages. The page brings web pictures inside the document; the views
// fetch nothing themselves.
void views_fetch_nothing_from_the_web(Harness& h) {
  Case c{"a long document's views fetch no web picture and its pages stay in order"};
  // The first request gets a picture 2400 pixels high and every later one a picture of 10. If the
  // views did fetch them, one view would lay out far more height than the rest and their page
  // breaks would differ.
  Listener server([](size_t n) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"" +
                            std::string(n == 1 ? "2400" : "10") + "\"><rect width=\"40\" height=\"100%\"/></svg>";
    return "HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\nContent-Length: " + std::to_string(svg.size()) +
           "\r\nConnection: close\r\n\r\n" + svg;
  });
  c.check(server.port > 0, "no loopback listener");
  const int kParagraphs = 2500;
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
  for (int i = 1; i <= kParagraphs; ++i) {
    // Holds for paragraphs 2, 502, 1002, 1502 and 2002, so five pictures are spread over the
    // document and fall into different stretches of it.
    if (i % 500 == 2)
      html += "<p><img src=\"http://127.0.0.1:" + std::to_string(server.port) + "/chart" + std::to_string(i) +
              ".svg\"></p>";
    html += "<p>Marker" + std::to_string(i) + "End and enough words after it to fill a line of the page " +
            std::string(60, 'x') + "</p>";
  }
  html += "</body></html>";
  const std::string out = g_dir + "/live-chart.pdf";
  zudoze::host::set_pdf_export_parts(4);
  c.check(export_document(h, html, out), "export in parts failed");
  zudoze::host::set_pdf_export_parts(0);
  h.settle();
  const std::string text = run("pdftotext " + quoted(out) + " - 2>&1");
  int expected = 1;
  for (size_t at = text.find("Marker"); at != std::string::npos; at = text.find("Marker", at + 6)) {
    const int n = std::atoi(text.c_str() + at + 6);
    if (n != expected) {
      c.check(false, "marker " + std::to_string(n) + " where " + std::to_string(expected) + " was due");
      break;
    }
    ++expected;
  }
  c.check(expected == kParagraphs + 1, "markers found: " + std::to_string(expected - 1));
  // The marker order alone could come out right by luck, so the server's list is checked too: a
  // single request fails the case and is named.
  for (auto& r : server.requests()) c.check(false, "the listener saw " + r);
}

// Where each link of a PDF leads, read from its annotations: "page:<n>" (from
// page one) for a link inside the document, the address for one outside it.
// Listed by the page the link sits on, in the order the page holds them.
std::vector<std::pair<size_t, std::string>> pdf_links(const std::string& file) {
  std::vector<std::pair<size_t, std::string>> out;
  try {
    QPDF pdf;
    pdf.processFile(file.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Turns a destination into a page number. A name or string is first looked up, then the first
    // element of the resulting array, a reference to a page object, is compared with each page.
    // Anything that cannot be followed gives "dead", which equals no expected target.
    auto page_of = [&](QPDFObjectHandle dest) -> std::string {
      if (dest.isName() || dest.isString()) {
        // A name object's text begins with a slash that is not part of the key, so it is cut off;
        // a string has none.
        const std::string name = dest.isName() ? dest.getName().substr(1) : dest.getUTF8Value();
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle found;
        // PDF keeps named destinations in one of two places: a dictionary directly in the catalog
        // or a name tree below /Names. The tree is asked only if the dictionary had no entry, so
        // files of either kind can be read.
        if (root.getKey("/Dests").isDictionary()) found = root.getKey("/Dests").getKey("/" + name);
        if ((!found.isInitialized() || found.isNull()) && root.getKey("/Names").isDictionary() &&
            root.getKey("/Names").getKey("/Dests").isDictionary()) {
          QPDFNameTreeObjectHelper tree(root.getKey("/Names").getKey("/Dests"), pdf);
          tree.findObject(name, found);
        }
        // A named entry may be the array itself or a dictionary holding it under /D. A name found
        // nowhere leaves the handle uninitialized, and it is replaced by a null object so that the
        // array test below can be asked of it.
        if (found.isInitialized() && found.isDictionary()) found = found.getKey("/D");
        dest = found.isInitialized() ? found : QPDFObjectHandle::newNull();
      }
      if (!dest.isArray() || dest.getArrayNItems() == 0) return "dead";
      QPDFObjectHandle target = dest.getArrayItem(0);
      for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].getObjectHandle().getObjGen() == target.getObjGen()) return "page:" + std::to_string(i + 1);
      return "dead";
    };
    for (size_t i = 0; i < pages.size(); ++i)
      for (auto& annot : pages[i].getAnnotations("/Link")) {
        QPDFObjectHandle a = annot.getObjectHandle();
        QPDFObjectHandle action = a.getKey("/A");
        // A link states its target in one of three ways: an action with an address, an action with
        // a destination, or a destination directly on the annotation. With none of them the last
        // branch reads a null and reports the link as dead.
        if (action.isDictionary() && action.getKey("/S").isName() && action.getKey("/S").getName() == "/URI")
          out.emplace_back(i + 1, action.getKey("/URI").getUTF8Value());
        else if (action.isDictionary() && action.getKey("/S").isName() && action.getKey("/S").getName() == "/GoTo")
          out.emplace_back(i + 1, page_of(action.getKey("/D")));
        else
          out.emplace_back(i + 1, page_of(a.getKey("/Dest")));
      }
  } catch (const std::exception& ex) {
    // Page 0 does not exist, so this entry can match no expected link, and its text puts the
    // reason into the failure message. Links collected before the error stay in the list.
    out.emplace_back(0, std::string("unreadable: ") + ex.what());
  }
  return out;
}

std::string describe(const std::vector<std::pair<size_t, std::string>>& links) {
  std::string s;
  for (auto& [page, to] : links) s += " p" + std::to_string(page) + "->" + to;
  return s.empty() ? " none" : s;
}

// Links work in the exported file, whether one view printed it or several:
// a web address, a heading of the document and a footnote and its way back,
// each on a page another view printed.
void links_lead_where_they_point(Harness& h) {
  // The page gives each link, and each place a link leads to, a fill no eye
  // sees whose colour names it (red and green its number, blue its kind) and
  // lists what each link leads to: an address, or "#" and a place's number.
  auto colour = [](int n, int kind) {
    return "background-color: rgba(" + std::to_string(n & 255) + ", " + std::to_string(n >> 8) + ", " +
           std::to_string(kind) + ", 0.004)";
  };
  auto link = [&](int n) { return " style=\"" + colour(n, 0x4c) + "\""; };
  auto place = [&](int n) {
    return "<span style=\"position: absolute; width: 1px; height: 1px; " + colour(n, 0x54) + "\"></span>";
  };
  // Link numbers are positions in `links` further down, and place numbers are what its "#" entries
  // name. Link 1 points to place 0, the heading; link 2 to place 1, the footnote; link 3 from the
  // footnote back to place 2. Changing one number here means changing its partner there.
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>section{break-before:page}</style></head><body>"
      "<p>Start <a href=\"https://example.com/guide?a=1&amp;b=2\"" +
      link(0) +
      ">the guide</a>, "
      "<a href=\"#goal-heading\"" +
      link(1) + ">the goal</a> and a note<sup><a id=\"fnref-1\" href=\"#fn-1\"" + link(2) + ">" + place(2) +
      "1</a></sup>.</p>";
  // Every section starts a new page, so section numbers and page numbers agree and the expected
  // targets can be written down: the heading on 6, the footnote on 8.
  for (int page = 2; page <= 8; ++page) {
    html += "<section>";
    if (page == 6) html += "<h2 id=\"goal-heading\">" + place(0) + "Goal heading</h2>";
    if (page == 8)
      html += "<ol><li id=\"fn-1\">" + place(1) + "<p>The note's text. <a href=\"#fnref-1\"" + link(3) +
              ">back</a></p></li></ol>";
    html += "<p>Page " + std::to_string(page) + " filler</p></section>";
  }
  html += "</body></html>";
  // The address stands here with a plain ampersand, while the document spells it &amp;, because
  // this list holds the value and not its HTML form. The PDF must contain the plain one too.
  const Json links = Json::array({"https://example.com/guide?a=1&b=2", "#0", "#1", "#2"});
  const std::vector<std::pair<size_t, std::string>> want = {
      {1, "https://example.com/guide?a=1&b=2"}, {1, "page:6"}, {1, "page:8"}, {8, "page:1"}};
  for (size_t views : {1, 4}) {
    // Declared inside the loop, so one view and four views are reported as two separate results.
    Case c{"links lead where they point in a PDF printed by " + std::to_string(views) + " view(s)"};
    const std::string out = g_dir + "/links-" + std::to_string(views) + ".pdf";
    zudoze::host::set_pdf_export_parts(views);
    c.check(export_document(h, html, out, links), "export failed");
    zudoze::host::set_pdf_export_parts(0);
    c.check(page_count(out) == "8", "pages: " + page_count(out));
    const auto links = pdf_links(out);
    c.check(links == want, "links:" + describe(links));
  }
}

// Views that paginate differently (here the second is served two more lines
// at the top) give pages that do not fit together even where the page counts
// agree: each text block's end carries a numbered mark, the merge finds the
// marks out of order and prints the document again with one view.
void parts_that_disagree_fall_back_to_one_view(Harness& h) {
  Case c{"parts whose pages do not fit together are printed again by one view"};
  const int kParagraphs = 1500;
  // The mark behind each paragraph is 1 pixel wide with a right margin of -1 pixel, so it takes up
  // no room in the line and cannot change where lines and pages break.
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>[data-flow]::after{content:\"\";"
      "display:inline-block;width:1px;height:1px;margin-right:-1px;background-color:var(--flow)}</style></head><body>";
  for (int i = 0; i < kParagraphs; ++i)
    html += "<p data-flow style=\"--flow: rgba(" + std::to_string(i & 255) + ", " + std::to_string(i >> 8) +
            ", 92, 0.004)\">Marker" + std::to_string(i + 1) + "End and enough words after it to fill a line " +
            std::string(60, 'x') + "</p>";
  html += "</body></html>";
  const std::string out = g_dir + "/disagree.pdf";
  zudoze::host::set_pdf_export_parts(4);
  zudoze::host::set_pdf_export_second_view_extra("<p>Skewed line</p><p>Skewed line</p>");
  c.check(export_document(h, html, out), "export failed");
  zudoze::host::set_pdf_export_second_view_extra("");
  zudoze::host::set_pdf_export_parts(0);
  h.settle();
  const std::string text = run("pdftotext " + quoted(out) + " - 2>&1");
  // These words are not part of `html`; only the extra given to the second view holds them.
  // Finding them would mean that a page of the disagreeing print got into the result.
  c.check(text.find("Skewed") == std::string::npos, "a page of the second view was kept");
  // With the skewed lines absent, the same count as in the other long cases shows that the printed
  // result is complete: 1 to 1500 without a gap or a repeat.
  int expected = 1;
  for (size_t at = text.find("Marker"); at != std::string::npos; at = text.find("Marker", at + 6)) {
    const int n = std::atoi(text.c_str() + at + 6);
    if (n != expected) {
      c.check(false, "marker " + std::to_string(n) + " where " + std::to_string(expected) + " was due");
      break;
    }
    ++expected;
  }
  c.check(expected == kParagraphs + 1, "markers found: " + std::to_string(expected - 1));
}
}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("zudoze-pdf-test");
  gtk_init();
  // `mkdtemp` writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/zudoze-pdf-test-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    // A code apart from the 1 for failed cases, so a caller can tell that the run never started.
    return 2;
  }
  g_dir = tmpl;
  {
    // The block ends the harness, and with it the dispatcher, before the scratch folder is deleted
    // below.
    Harness h;
    // "--keep" leaves the files; any other argument runs only the cases whose
    // function name holds it.
    const std::vector<std::pair<const char*, void (*)(Harness&)>> cases = {
        {"argument_and_print_answers", argument_and_print_answers},
        {"export_known_document", export_known_document},
        {"export_to_unwritable_path", export_to_unwritable_path},
        {"export_relative_path", export_relative_path},
        {"overlapping_exports", overlapping_exports},
        {"document_that_navigates", document_that_navigates},
        {"document_scripts_do_not_run", document_scripts_do_not_run},
        {"pages_keep_their_margins", pages_keep_their_margins},
        {"pictures_come_from_the_notes_reach", pictures_come_from_the_notes_reach},
        {"linked_pictures_are_judged_where_they_lead", linked_pictures_are_judged_where_they_lead},
        {"long_document_keeps_every_page_in_order", long_document_keeps_every_page_in_order},
        {"views_fetch_nothing_from_the_web", views_fetch_nothing_from_the_web},
        {"links_lead_where_they_point", links_lead_where_they_point},
        {"parts_that_disagree_fall_back_to_one_view", parts_that_disagree_fall_back_to_one_view},
    };
    // Only one filter is kept, so of several the last wins. It matches anywhere in the function
    // name: export runs the four cases whose names contain it, and an empty filter runs all of
    // them.
    std::string only;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]) != "--keep") only = argv[i];
    for (auto& [name, run_case] : cases)
      if (only.empty() || std::string(name).find(only) != std::string::npos) run_case(h);
  }
  std::error_code ec;
  bool keep = false;
  for (int i = 1; i < argc; ++i) keep = keep || std::string(argv[i]) == "--keep";
  // Errors during removal go into `ec` and are ignored, so a folder that cannot be deleted does
  // not turn a passed run into a failed one.
  if (!keep) stdfs::remove_all(g_dir, ec);
  std::cout << "pdf cases: " << passed << " passed, " << failed << " failed" << std::endl;
  // The counters are final here because each case has added its verdict on leaving its function.
  return failed == 0 ? 0 : 1;
}
