/*
 * Carries out the page's desktop requests with GTK, GDK and, where needed, Xlib: global shortcuts,
 * file and message dialogs, window commands and a restart. The public methods may be called off
 * the main loop, so each moves its Call into shared ownership and passes the work to run_on_main.
 * There the request is answered at once or, for dialogs, from the response handler. Registered
 * shortcuts live in grabs_, which the X event handler searches for every key event on the root
 * window. Window geometry is reported in device pixels, that is, GTK's units times the scale
 * factor.
 */
#include "host/gtk/desktop_gtk.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/fs.h"
#include "host/gtk/main_thread.h"

// Xlib comes last: it defines macros (Status, Bool, None) that would clash
// with names of ours.
#include <gdk/x11/gdkx.h>
#include <X11/XKBlib.h>
#undef Status

namespace zudoze::host {

using commands::Call;

namespace {

// A missing key, a value of another type and a non-object all give an empty string, so callers can
// test for empty instead of handling exceptions.
std::string opt_string(const nlohmann::json& j, const char* key) {
  if (j.is_object() && j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
  return {};
}

// True only for a literal true. An option whose default is true therefore needs a separate check
// for absence, as canCreateDirectories gets in file_dialog.
bool opt_bool(const nlohmann::json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_boolean() && j[key].get<bool>();
}

// ---- File dialogs ----

struct FileDialog {
  // Lives on the heap from the moment the dialog is shown until on_file_response deletes it. It
  // keeps the Call alive while the user chooses.
  std::shared_ptr<Call> call;
  GtkFileChooserNative* chooser = nullptr;
  bool multiple = false;
};

// GTK marks the file chooser and message dialog functions as deprecated; these markers silence the
// warnings for the code between them.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void on_file_response(GtkNativeDialog* native, int response, gpointer data) {
  // The shape of the answer follows the request, not the number of files: with `multiple` one file
  // still comes as an array, otherwise as a plain string. Cancelling gives null.
  auto* d = static_cast<FileDialog*>(data);
  Json answer;  // null: cancelled
  if (response == GTK_RESPONSE_ACCEPT) {
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
    Json paths = Json::array();
    for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
      auto* file = G_FILE(g_list_model_get_item(files, i));
      // Files without a local path, such as some remote locations, give null here and are left
      // out.
      if (char* path = g_file_get_path(file)) {
        paths.push_back(path);
        g_free(path);
      }
      g_object_unref(file);
    }
    g_object_unref(files);
    if (d->multiple)
      answer = paths;
    else if (!paths.empty())
      answer = paths[0];
  }
  d->call->reply_json(answer);
  gtk_native_dialog_destroy(native);
  // A native chooser is not owned by GTK as ordinary windows are, so destroying it is not enough:
  // the reference from its creation must be dropped too.
  g_object_unref(d->chooser);
  delete d;
}

// Expects a list like {"name": "Markdown", "extensions": ["md"]}, with extensions written without
// the dot. Entries that are not objects are skipped, and the first usable one is selected when the
// dialog opens.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters) {
  if (!filters.is_array()) return;
  bool first = true;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = opt_string(f, "name");
    if (!name.empty()) gtk_file_filter_set_name(filter, name.c_str());
    if (f.contains("extensions") && f["extensions"].is_array()) {
      for (const auto& e : f["extensions"]) {
        if (!e.is_string()) continue;
        std::string ext = e.get<std::string>();
        if (ext == "*" || ext.empty())
          gtk_file_filter_add_pattern(filter, "*");
        else
          gtk_file_filter_add_suffix(filter, ext.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
    if (first) gtk_file_chooser_set_filter(chooser, filter);
    first = false;
    // The chooser keeps its own reference to the filter.
    g_object_unref(filter);
  }
}

void set_folder(GtkFileChooser* chooser, const std::filesystem::path& dir) {
  GFile* f = g_file_new_for_path(dir.c_str());
  gtk_file_chooser_set_current_folder(chooser, f, nullptr);
  g_object_unref(f);
}

G_GNUC_END_IGNORE_DEPRECATIONS

// ---- Window facts ----

Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

// Gives null for no monitor, so callers can pass a lookup's result straight in. GDK's geometry is
// in application pixels and is multiplied by the scale: 1920x1080 at scale 2 is reported as
// 3840x2160.
Json monitor_json(GdkMonitor* m) {
  if (!m) return nullptr;
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  int s = gdk_monitor_get_scale_factor(m);
  // The whole monitor stands in for the work area unless X11 can tell how much of it panels leave
  // free.
  GdkRectangle work = g;
  if (GDK_IS_X11_MONITOR(m)) gdk_x11_monitor_get_workarea(m, &work);
  Json j;
  // The connector name is preferred; the model is the fallback, and with neither the name is null.
  const char* name = gdk_monitor_get_connector(m);
  if (!name) name = gdk_monitor_get_model(m);
  j["name"] = name ? Json(name) : Json(nullptr);
  j["size"] = size_json(g.width * s, g.height * s);
  j["position"] = position_json(g.x * s, g.y * s);
  j["workArea"] =
      Json{{"position", position_json(work.x * s, work.y * s)}, {"size", size_json(work.width * s, work.height * s)}};
  j["scaleFactor"] = static_cast<double>(s);
  return j;
}

// The pointers are borrowed from the display's list. Use them at once and do not store them, since
// a monitor that is unplugged leaves the list.
std::vector<GdkMonitor*> monitors_of(GdkDisplay* display) {
  std::vector<GdkMonitor*> out;
  GListModel* list = gdk_display_get_monitors(display);
  for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
    auto* m = GDK_MONITOR(g_list_model_get_item(list, i));
    out.push_back(m);
    g_object_unref(m);  // the list keeps it
  }
  return out;
}

bool is_x11(GdkDisplay* display) { return display && GDK_IS_X11_DISPLAY(display); }

}  // namespace

// ---- Global shortcuts ----

struct GtkDesktop::Grab {
  // One registered shortcut. `accelerator` is what lookups compare, while `text` and `handler` are
  // kept as the page sent them and returned with each event. `keycode` and `mask` are what X
  // reports, and `mask` can hold a Shift that the accelerator lacks. `down` is true between the
  // reported press and its release.
  Accelerator accelerator;
  std::string text;
  nlohmann::json handler;
  int keycode = 0;
  unsigned mask = 0;
  bool down = false;
};

namespace {

// Lock keys must not stop a shortcut: each grab is made with every
// combination of Caps Lock and Num Lock as well.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// The modifiers that tell shortcuts apart. Masking an event's state with this drops the lock keys
// and mouse buttons, which would otherwise spoil the comparison in on_xevent.
const unsigned kShortcutMods = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

// Mod1 and Mod4 are where X keyboard maps usually put Alt and Super.
unsigned x_mask(unsigned modifiers) {
  unsigned m = 0;
  if (modifiers & kModControl) m |= ControlMask;
  if (modifiers & kModAlt) m |= Mod1Mask;
  if (modifiers & kModShift) m |= ShiftMask;
  if (modifiers & kModSuper) m |= Mod4Mask;
  return m;
}

// Must release the same lock combinations that registering grabbed, or some would stay taken.
// Callers put an error trap around it because X reports errors later, not from the call.
void ungrab(Display* x, Window root, int keycode, unsigned mask) {
  for (unsigned v : kLockVariants) XUngrabKey(x, keycode, mask | v, root);
}

}  // namespace

GtkDesktop::GtkDesktop(GtkWindow* window, platform::AppHandle& app) : window_(window), app_(app) {
  // Held, so that the handlers can be taken off even after the window has
  // been destroyed.
  g_object_ref(window_);
  // The signal tells of changes only, so the starting state is read once here.
  fullscreen_ = gtk_window_is_fullscreen(window_);
  fullscreen_handler_ = g_signal_connect(window_, "notify::fullscreened", G_CALLBACK(on_fullscreened), this);
}

// The handlers hold a bare pointer to this object and must be gone before it is. The window's
// reference is dropped last because the display is reached through the window. Without X11 there
// are no grabs to release.
GtkDesktop::~GtkDesktop() {
  if (fullscreen_handler_) g_signal_handler_disconnect(window_, fullscreen_handler_);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (is_x11(display)) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window root = gdk_x11_display_get_xrootwindow(display);
    gdk_x11_display_error_trap_push(display);
    for (const auto& g : grabs_) ungrab(x, root, g->keycode, g->mask);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (xevent_handler_) g_signal_handler_disconnect(display, xevent_handler_);
  }
  g_object_unref(window_);
}

// Keeps the copy that is_fullscreen answers from in step with the window, including changes the
// user makes through the window manager.
void GtkDesktop::on_fullscreened(GObject*, GParamSpec*, gpointer self) {
  auto* d = static_cast<GtkDesktop*>(self);
  d->fullscreen_ = gtk_window_is_fullscreen(d->window_);
}

// Sees the display's X events before GDK handles them. TRUE stops an event there, FALSE lets it go
// on, so only keys that belong to a shortcut are kept from GDK.
gboolean GtkDesktop::on_xevent(GdkDisplay* display, gpointer xevent, gpointer self) {
  auto* d = static_cast<GtkDesktop*>(self);
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress && ev->type != KeyRelease) return FALSE;
  if (ev->xkey.window != gdk_x11_display_get_xrootwindow(display)) return FALSE;
  // Ctrl+Shift+K with Num Lock on arrives as 4 + 1 + 16 = 21. The mask leaves 5, which equals the
  // mask stored for the shortcut.
  unsigned state = ev->xkey.state & kShortcutMods;
  bool press = ev->type == KeyPress;
  for (auto& g : d->grabs_) {
    if (static_cast<int>(ev->xkey.keycode) != g->keycode) continue;
    // The modifiers may be let go before the key: a release belongs to the
    // shortcut whose key went down, whatever is still held.
    if (press ? state != g->mask : !g->down) continue;
    // A held key repeats its press; the page hears one press per stroke.
    if (press == g->down) return TRUE;
    g->down = press;
    Json payload;
    payload["shortcut"] = g->text;
    payload["handler"] = Json(g->handler);
    payload["state"] = press ? "Pressed" : "Released";
    // The event sink may be unset. The key is still consumed and `down` is already updated, so
    // presses and releases stay paired.
    if (d->app_.events) d->app_.events->emit(kShortcutEvent, payload);
    return TRUE;
  }
  return FALSE;
}

void GtkDesktop::shortcut_command(Call call, const std::string& command, const nlohmann::json& args) {
  // The shared pointer keeps the lambda copyable and the Call alive until the main loop gets to
  // it. Command and arguments are copied for the same reason, but `this` is a bare pointer and
  // must still be valid then.
  auto shared = std::make_shared<Call>(std::move(call));
  run_on_main([this, shared, command, args] { shortcut_main_thread(*shared, command, args); });
}

// Handles is_registered, unregister and register, and answers the call once on each path. The
// whole list is parsed first, so one unreadable shortcut fails the request before any grab is
// changed.
void GtkDesktop::shortcut_main_thread(Call& call, const std::string& command, const nlohmann::json& args) {
  std::vector<std::pair<std::string, Accelerator>> wanted;
  for (const auto& t : args.value("shortcuts", nlohmann::json::array())) {
    auto a = parse_accelerator(t.get<std::string>());
    if (!a) return call.fail(a.error());
    wanted.emplace_back(t.get<std::string>(), *a);
  }
  // Compares the parsed form, not the text, so two spellings that parse to the same accelerator
  // are one shortcut.
  auto find = [&](const Accelerator& a) {
    return std::find_if(grabs_.begin(), grabs_.end(), [&](const auto& g) { return g->accelerator == a; });
  };
  if (command == "is_registered")
    return call.reply_json(Json(!wanted.empty() && find(wanted[0].second) != grabs_.end()));

  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (command == "unregister") {
    for (const auto& [text, a] : wanted) {
      auto it = find(a);
      // A shortcut that is not registered is skipped, and the command still succeeds.
      if (it == grabs_.end()) continue;
      if (is_x11(display)) {
        gdk_x11_display_error_trap_push(display);
        ungrab(gdk_x11_display_get_xdisplay(display), gdk_x11_display_get_xrootwindow(display), (*it)->keycode,
               (*it)->mask);
        gdk_x11_display_error_trap_pop_ignored(display);
      }
      grabs_.erase(it);
    }
    return call.reply_null();
  }
  if (command != "register") return call.fail(unsupported_text("plugin:global-shortcut|" + command));

  // Without an X11 display (a Wayland session) no program may take keys
  // from the whole desktop.
  if (!is_x11(display)) return call.fail("Global shortcuts are not available on this desktop: it has no X11 display");
  Display* x = gdk_x11_display_get_xdisplay(display);
  Window root = gdk_x11_display_get_xrootwindow(display);
  // Set up with the first registration and kept from then on. Detectable auto-repeat makes a held
  // key send repeated presses without releases between them; on_xevent relies on this to report
  // one press per stroke.
  if (!xevent_handler_) {
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x, True, &supported);
    xevent_handler_ = g_signal_connect(display, "xevent", G_CALLBACK(on_xevent), this);
  }
  // Registration is all or nothing. New grabs collect here, and a failure releases them through
  // `undo`, leaving the shortcuts in grabs_ as they were.
  std::vector<std::unique_ptr<Grab>> made;
  auto undo = [&] {
    gdk_x11_display_error_trap_push(display);
    for (const auto& g : made) ungrab(x, root, g->keycode, g->mask);
    gdk_x11_display_error_trap_pop_ignored(display);
  };
  for (const auto& [text, a] : wanted) {
    if (find(a) != grabs_.end()) {
      undo();
      return call.fail("The shortcut \"" + text + "\" is already registered");
    }
    KeySym sym = XStringToKeysym(a.keysym.c_str());
    // An unknown key name and a key missing from the keyboard both end as code 0, which no real
    // key has.
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(x, sym);
    if (code == 0) {
      undo();
      return call.fail("The shortcut \"" + text + "\" uses a key this keyboard does not have");
    }
    auto g = std::make_unique<Grab>();
    g->accelerator = a;
    g->text = text;
    g->handler = args.value("handler", nlohmann::json());
    g->keycode = code;
    g->mask = x_mask(a.modifiers);
    // A character typed with Shift ("!" on the 1 key) arrives with Shift
    // held, so its grab must include Shift.
    if (XkbKeycodeToKeysym(x, code, 0, 0) != sym && XkbKeycodeToKeysym(x, code, 0, 1) == sym) g->mask |= ShiftMask;
    // X refuses a grab with an error that arrives later. XSync waits until the server has dealt
    // with all the lock variants, so a refusal falls inside this trap instead of reaching the
    // default error handler.
    gdk_x11_display_error_trap_push(display);
    for (unsigned v : kLockVariants) XGrabKey(x, code, g->mask | v, root, False, GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    if (gdk_x11_display_error_trap_pop(display) != 0) {
      // Some lock variants may have been granted before another was refused. This grab is not in
      // `made` yet, so `undo` would miss it and it is released separately.
      gdk_x11_display_error_trap_push(display);
      ungrab(x, root, g->keycode, g->mask);
      gdk_x11_display_error_trap_pop_ignored(display);
      undo();
      return call.fail("The shortcut \"" + text + "\" is taken by another program");
    }
    made.push_back(std::move(g));
  }
  // Reached only when every grab succeeded; from here on on_xevent can match them.
  for (auto& g : made) grabs_.push_back(std::move(g));
  call.reply_null();
}

// ---- Dialogs ----

void GtkDesktop::dialog_open(Call call, const nlohmann::json& args) { file_dialog(std::move(call), args, false); }
void GtkDesktop::dialog_save(Call call, const nlohmann::json& args) { file_dialog(std::move(call), args, true); }

// Shared by open and save. It returns before the user has chosen: the reply comes from
// on_file_response, and the FileDialog carries the Call there.
void GtkDesktop::file_dialog(Call call, const nlohmann::json& args, bool save) {
  auto shared = std::make_shared<Call>(std::move(call));
  run_on_main([this, shared, args, save] {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const nlohmann::json opts =
        args.contains("options") && args["options"].is_object() ? args["options"] : nlohmann::json::object();
    // Choosing folders or several files applies to opening only; a save dialog ignores both
    // options.
    bool directory = !save && opt_bool(opts, "directory");
    bool multiple = !save && opt_bool(opts, "multiple");
    std::string title = opt_string(opts, "title");
    if (title.empty()) title = save ? "Save" : directory ? "Choose a folder" : "Open";
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), window_, action,
                                                                save        ? "_Save"
                                                                : directory ? "_Select"
                                                                            : "_Open",
                                                                "_Cancel");
    auto* fc = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(fc, multiple);
    // Creating folders is allowed unless the option is present and not true.
    if (save)
      gtk_file_chooser_set_create_folders(
          fc, !opts.contains("canCreateDirectories") || opt_bool(opts, "canCreateDirectories"));
    if (!directory) add_filters(fc, opts.value("filters", nlohmann::json()));
    std::string def = opt_string(opts, "defaultPath");
    if (!def.empty()) {
      std::filesystem::path p(def);
      std::error_code ec;
      // An existing folder is simply opened. Anything else is taken as a file path: for
      // "/home/u/notes/a.md" the dialog starts in /home/u/notes if that exists, and a save dialog
      // also suggests "a.md". A relative "a.md" supplies the name alone.
      if (std::filesystem::is_directory(p, ec)) {
        set_folder(fc, p);
      } else {
        if (p.is_absolute() && std::filesystem::is_directory(p.parent_path(), ec)) set_folder(fc, p.parent_path());
        if (save && !p.filename().empty()) gtk_file_chooser_set_current_name(fc, p.filename().c_str());
      }
    }
    auto* d = new FileDialog{shared, chooser, multiple};
    // From here the response handler owns `d` and the chooser.
    g_signal_connect(chooser, "response", G_CALLBACK(on_file_response), d);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    G_GNUC_END_IGNORE_DEPRECATIONS
  });
}

void GtkDesktop::dialog_message(Call call, const nlohmann::json& args) {
  auto shared = std::make_shared<Call>(std::move(call));
  run_on_main([this, shared, args] {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    std::string kind = opt_string(args, "kind");
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_INFO;
    // The message goes in as an argument to "%s", so a percent sign in it is shown and not read as
    // a format.
    GtkWidget* dlg =
        gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, GTK_BUTTONS_NONE, "%s", opt_string(args, "message").c_str());
    std::string title = opt_string(args, "title");
    gtk_window_set_title(GTK_WINDOW(dlg), title.empty() ? "Zudoze" : title.c_str());
    // Buttons: a preset name, or labels of their own.
    std::string ok = opt_string(args, "okLabel"), cancel = opt_string(args, "cancelLabel");
    // Labels given as okLabel and cancelLabel win; presets and the object form fill only what is
    // still empty. "YesNo" with okLabel "Delete" therefore shows "Delete" and "No".
    const auto buttons = args.value("buttons", nlohmann::json());
    if (buttons.is_string()) {
      std::string b = buttons.get<std::string>();
      if (b == "YesNo" || b == "YesNoCancel") {
        if (ok.empty()) ok = "Yes";
        if (cancel.empty()) cancel = "No";
      } else if (b == "OkCancel" && cancel.empty()) {
        cancel = "Cancel";
      }
    } else if (buttons.is_object()) {
      if (ok.empty()) ok = opt_string(buttons, "ok").empty() ? opt_string(buttons, "yes") : opt_string(buttons, "ok");
      if (cancel.empty())
        cancel = opt_string(buttons, "cancel").empty() ? opt_string(buttons, "no") : opt_string(buttons, "cancel");
    }
    // Without a cancel label the dialog has a single button. The other button always exists and
    // falls back to "OK".
    if (!cancel.empty()) gtk_dialog_add_button(GTK_DIALOG(dlg), cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dlg), ok.empty() ? "OK" : ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_OK);
    // The handler needs its own heap copy of the shared pointer, as `shared` goes when this lambda
    // ends. Any response other than OK, such as closing the dialog, is answered with false.
    auto* held = new std::shared_ptr<Call>(shared);
    g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                       auto* c = static_cast<std::shared_ptr<Call>*>(data);
                       (*c)->reply_json(Json(response == GTK_RESPONSE_OK));
                       delete c;
                       gtk_window_destroy(GTK_WINDOW(d));
                     }),
                     held);
    gtk_window_present(GTK_WINDOW(dlg));
    G_GNUC_END_IGNORE_DEPRECATIONS
  });
}

// ---- Window ----

void GtkDesktop::window_command(Call call, const std::string& command, const nlohmann::json& args) {
  auto shared = std::make_shared<Call>(std::move(call));
  run_on_main([this, shared, command, args] { window_main_thread(*shared, command, args); });
}

// Each branch answers the call and returns, so a new command needs its own return; a name that
// matches none falls through to the unsupported error. `surface` is null while the window is not
// realized, and the branches using it check for that.
void GtkDesktop::window_main_thread(Call& call, const std::string& command, const nlohmann::json& args) {
  GtkWidget* w = GTK_WIDGET(window_);
  GdkDisplay* display = gtk_widget_get_display(w);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  const std::string address = "plugin:window|" + command;

  if (command == "set_fullscreen") {
    bool on = args.value("value", false);
    // Recorded at once, because the window manager acts later. An is_fullscreen asked right after
    // this gets the requested state, and on_fullscreened overwrites it with what the window
    // reports.
    fullscreen_ = on;
    if (on)
      gtk_window_fullscreen(window_);
    else
      gtk_window_unfullscreen(window_);
    return call.reply_null();
  }
  if (command == "set_title") {
    gtk_window_set_title(window_, args.value("value", std::string()).c_str());
    return call.reply_null();
  }
  if (command == "set_focus") {
    gtk_window_present(window_);
    return call.reply_null();
  }
  if (command == "show") {
    gtk_widget_set_visible(w, TRUE);
    return call.reply_null();
  }
  if (command == "unminimize") {
    gtk_window_unminimize(window_);
    return call.reply_null();
  }
  if (command == "close") {
    // As the title bar's close button: the window's own close handling runs.
    call.reply_null();
    // Put off to an idle callback so that the reply is given before closing starts. The callback
    // gets the window and not this object.
    g_idle_add_once([](gpointer win) { gtk_window_close(GTK_WINDOW(win)); }, window_);
    return;
  }
  if (command == "keep_open") {
    // The callback is optional; without one the command still succeeds.
    if (keep_open_) keep_open_();
    return call.reply_null();
  }
  if (command == "destroy") {
    call.reply_null();
    // Unlike "close", this does not ask the window's close handling, so nothing can keep the
    // window open.
    g_idle_add_once([](gpointer win) { gtk_window_destroy(GTK_WINDOW(win)); }, window_);
    return;
  }
  if (command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window_))
      gtk_window_unmaximize(window_);
    else
      gtk_window_maximize(window_);
    return call.reply_null();
  }
  if (command == "is_fullscreen") return call.reply_json(Json(fullscreen_));
  if (command == "is_maximized") return call.reply_json(Json(static_cast<bool>(gtk_window_is_maximized(window_))));
  if (command == "is_minimized") {
    // The minimized state is read from the surface. Without a toplevel surface the answer is
    // false.
    bool minimized = surface && GDK_IS_TOPLEVEL(surface) &&
                     (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    return call.reply_json(Json(minimized));
  }
  if (command == "is_focused") return call.reply_json(Json(static_cast<bool>(gtk_window_is_active(window_))));
  if (command == "is_visible") return call.reply_json(Json(static_cast<bool>(gtk_widget_get_visible(w))));
  if (command == "is_decorated") return call.reply_json(Json(static_cast<bool>(gtk_window_get_decorated(window_))));
  if (command == "is_resizable") return call.reply_json(Json(static_cast<bool>(gtk_window_get_resizable(window_))));
  if (command == "is_closable") return call.reply_json(Json(static_cast<bool>(gtk_window_get_deletable(window_))));
  if (command == "is_enabled") return call.reply_json(Json(static_cast<bool>(gtk_widget_get_sensitive(w))));
  // GTK 4 windows have no switch for these properties, so the answers are fixed.
  if (command == "is_maximizable" || command == "is_minimizable") return call.reply_json(Json(true));
  if (command == "is_always_on_top") return call.reply_json(Json(false));
  if (command == "title") {
    const char* t = gtk_window_get_title(window_);
    return call.reply_json(Json(t ? t : ""));
  }
  if (command == "theme") {
    // Reports whether the application asks GTK for a dark theme; FALSE stands if the property is
    // not filled in.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return call.reply_json(Json(dark ? "dark" : "light"));
  }
  // The queries below convert to device pixels with this whole-number factor. A window of 1200x800
  // at scale 2 has the size 2400x1600, for inner and outer alike.
  int scale = gtk_widget_get_scale_factor(w);
  if (command == "scale_factor") return call.reply_json(Json(static_cast<double>(scale)));
  if (command == "inner_size" || command == "outer_size")
    return call.reply_json(size_json(gtk_widget_get_width(w) * scale, gtk_widget_get_height(w) * scale));
  if (command == "available_monitors") {
    Json list = Json::array();
    for (auto* m : monitors_of(display)) list.push_back(monitor_json(m));
    return call.reply_json(list);
  }
  if (command == "current_monitor")
    return call.reply_json(surface ? monitor_json(gdk_display_get_monitor_at_surface(display, surface))
                                   : Json(nullptr));
  if (command == "primary_monitor") {
    // Only X11 has a primary monitor here. Elsewhere, or when X11 names none, the first in the
    // list is used, and with no monitors the answer is null.
    GdkMonitor* m = is_x11(display) ? gdk_x11_display_get_primary_monitor(display) : nullptr;
    if (!m) {
      auto all = monitors_of(display);
      m = all.empty() ? nullptr : all.front();
    }
    return call.reply_json(monitor_json(m));
  }
  if (command == "monitor_from_point") {
    // The point is in device pixels, and a missing coordinate counts as 0. Left and top edges
    // belong to a monitor, right and bottom ones do not: with two 1920-wide monitors side by side
    // at scale 1, x = 1920 lies on the second. A point outside them all gives null.
    double px = args.value("x", 0.0), py = args.value("y", 0.0);
    for (auto* m : monitors_of(display)) {
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      int s = gdk_monitor_get_scale_factor(m);
      if (px >= g.x * s && px < (g.x + g.width) * s && py >= g.y * s && py < (g.y + g.height) * s)
        return call.reply_json(monitor_json(m));
    }
    return call.reply_null();
  }
  if (command == "inner_position" || command == "outer_position" || command == "cursor_position") {
    // Only X11 tells a program where its window or the pointer is.
    if (!is_x11(display) || !surface) return call.fail(unsupported_text(address));
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window root = gdk_x11_display_get_xrootwindow(display);
    if (command == "cursor_position") {
      Window r, child;
      int rx = 0, ry = 0, wx, wy;
      unsigned int mask;
      // The coordinates relative to the root window are the ones wanted. X already counts in
      // device pixels, so no scale is applied.
      XQueryPointer(x, root, &r, &child, &rx, &ry, &wx, &wy, &mask);
      return call.reply_json(position_json(rx, ry));
    }
    int rx = 0, ry = 0;
    Window child;
    // Translates the surface's own corner (0, 0) into root coordinates, which gives its place on
    // the desktop. Inner and outer position get the same answer.
    XTranslateCoordinates(x, gdk_x11_surface_get_xid(surface), root, 0, 0, &rx, &ry, &child);
    return call.reply_json(position_json(rx, ry));
  }
  call.fail(unsupported_text(address));
}

// ---- Process ----

void GtkDesktop::process_restart(Call call) {
  // The program replaces itself with a fresh start under the same
  // arguments. Replacing (rather than starting a second process and
  // quitting) keeps the single-instance check from handing the new start
  // back to this one.
  auto shared = std::make_shared<Call>(std::move(call));
  // On success the call is never answered, since the process that would reply has been replaced. A
  // reply from here always reports a failure.
  run_on_main([shared] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    // Each argument in this file ends with a zero byte. From "zudoze\0a.md\0" the zero at 6 yields
    // "zudoze" and moves `start` to 7, and the zero at 11 yields "a.md".
    for (size_t i = 0; i < raw.size(); ++i)
      if (raw[i] == '\0') {
        args.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    // These pointers lead into the strings in `args`, which must not be changed or resized before
    // execv. The null at the end is how execv finds the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (args.empty()) return shared->fail("could not restart: the program's arguments are unreadable");
    // Starts the running executable itself, whatever name or relative path it was launched by.
    // execv returns only on failure, so the line after it needs no condition.
    execv("/proc/self/exe", argv.data());
    shared->fail("could not restart: " + last_os_error());
  });
}

}  // namespace zudoze::host
