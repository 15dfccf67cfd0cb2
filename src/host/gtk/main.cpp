// Start-up of the desktop program: one instance per user session, the
// application context built on a thread of its own, the window "main" and
// the event loop.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstring>
#include <iostream>
#include <memory>

#include "app/startup.h"
#include "common/fs.h"
#include "common/write_journal.h"
#include "drive/drive_sync.h"
#include "host/gtk/clipboard_gtk.h"
#include "host/gtk/window_host.h"
#include "platform/gio_launcher.h"
#include "platform/linux.h"
#include "platform/secret_store.h"
#include "sync/sync_run.h"

extern "C" const unsigned char zudoze_dist_gresource[];
extern "C" const unsigned char zudoze_dist_gresource_end[];

namespace zudoze::host {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

// What the context thread builds: the embedded page, registered as a
// resource bundle.
struct AppContext {
  GResource* page = nullptr;
  std::string error;
};

void* build_context(void* arg) {
  auto* ctx = static_cast<AppContext*>(arg);
  const size_t size = static_cast<size_t>(zudoze_dist_gresource_end - zudoze_dist_gresource);
  GBytes* bytes = g_bytes_new_static(zudoze_dist_gresource, size);
  GError* error = nullptr;
  ctx->page = g_resource_new_from_data(bytes, &error);
  g_bytes_unref(bytes);
  if (!ctx->page) {
    ctx->error = error ? error->message : "the embedded page is damaged";
    if (error) g_error_free(error);
  }
  return nullptr;
}

// How long closing waits for the jobs still running (a sign-in, a download,
// an HTTP request, a PDF merge) to see the stop and end.
constexpr auto kJobsBound = std::chrono::seconds(10);

struct Running {
  // First, so it goes last: everything below may be in use by its jobs.
  Env env;
  platform::AppHandle app;
  GtkMainLoop loop;
  std::unique_ptr<PageEvents> events;
  std::unique_ptr<platform::Trash> trash;
  std::unique_ptr<platform::Launcher> launcher;
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::SecretStore> secrets;
  std::unique_ptr<WindowHost> window;
};

std::vector<std::string> arguments_of(GApplicationCommandLine* cmdline) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(cmdline, &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  return args;
}

int on_command_line(GApplication* gapp, GApplicationCommandLine* cmdline, gpointer data) {
  auto* r = static_cast<Running*>(data);
  std::vector<std::string> args = arguments_of(cmdline);
  if (!r->window) {
    r->window = std::make_unique<WindowHost>(GTK_APPLICATION(gapp), r->app, *r->events);
    r->window->start(args);
  } else {
    const char* cwd = g_application_command_line_get_cwd(cmdline);
    r->window->second_instance(args, cwd ? cwd : "");
  }
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  // The context is built on its own thread with an 8 MiB stack, joined at once.
  AppContext ctx;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &ctx);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(rc) << std::endl;
    return 101;
  }
  pthread_join(thread, nullptr);
  if (!ctx.page) {
    std::cerr << "the generated application context failed during creation: " << ctx.error << std::endl;
    return 101;
  }
  g_resources_register(ctx.page);

  const bool dev = app::is_dev_build();
  Running r;
  r.app.data_dir = platform::default_data_dir(dev);
  if (auto made = zudoze::create_private_dir(r.app.data_dir); !made.ok()) std::cerr << made.error() << std::endl;
  // What a run that died mid-write left: old texts put back, work files
  // beside the user's files removed (a second launch finds the first's
  // entries alive and leaves them).
  if (const std::filesystem::path journal = r.app.data_dir / "unfinished-writes";
      zudoze::create_private_dir(journal).ok()) {
    zudoze::set_write_journal_dir(journal);
    const auto recovered = zudoze::recover_write_journal();
    if (recovered.restored > 0)
      std::cerr << "put back the old text of " << recovered.restored << " file(s) a save did not finish" << std::endl;
  }
  r.app.environment = &r.env;
  r.app.main_loop = &r.loop;
  r.events = std::make_unique<PageEvents>(r.loop);
  r.app.events = r.events.get();
  r.trash = platform::make_desktop_trash();
  r.app.trash = r.trash.get();
  r.launcher = platform::make_desktop_launcher();
  r.app.launcher = r.launcher.get();
  r.clipboard = make_gtk_clipboard();
  r.app.clipboard = r.clipboard.get();
  r.secrets = platform::make_secret_store(r.app.data_dir, !dev);
  r.app.secrets = r.secrets.get();
  r.app.settings = platform::NativeSettings::load(r.app.data_dir);

  std::string id = std::string(kIdentifier) + (dev ? ".dev" : "");
  GtkApplication* gapp = gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(gapp, "command-line", G_CALLBACK(on_command_line), &r);
  int status = g_application_run(G_APPLICATION(gapp), argc, argv);
  // A sync still running when the window closes finishes first: its thread
  // uses the app's folders and event sink, and leaving mid-run would keep
  // the other devices locked out until the lock goes stale.
  sync::wait_for_sync_threads();
  drive::wait_for_drive_sync_threads();
  // Every other job is asked to stop; one that does not end in time still
  // holds the app's state, so the process leaves without tearing it down.
  r.env.request_stop();
  if (!r.env.wait_idle(kJobsBound)) {
    std::cerr << r.env.running_jobs() << " job(s) did not stop in time; leaving without cleaning up" << std::endl;
    std::fflush(nullptr);
    std::_Exit(status);
  }
  r.window.reset();
  g_object_unref(gapp);
  if (status != 0 && !r.window) {
    // The loop never ran for a window: the application could not be built.
  }
  return status;
}

}  // namespace zudoze::host

int main(int argc, char** argv) { return zudoze::host::run(argc, argv); }
