// Rows of the command table for share-sheet export. Each command reads its
// arguments first (so a missing key is reported as such), then asks the
// "iosexport" plugin, whose answer on this platform is its fixed message.
#include "commands/dispatcher.h"
#include "iosexport/iosexport.h"

namespace zudoze::commands {

namespace {

using plugins::Iosexport;

Iosexport plugin(Call& c) { return Iosexport::setup(c.app()); }

void h_mobile_export_render_pdf(Call& c) {
  std::string html, file_name;
  if (!c.text("html", html) || !c.text("fileName", file_name)) return;
  c.reply(plugin(c).render_pdf(std::move(html), std::move(file_name)));
}

void h_mobile_export_write_file(Call& c) {
  std::string base64, file_name;
  if (!c.text("base64", base64) || !c.text("fileName", file_name)) return;
  c.reply(plugin(c).write_file(std::move(base64), std::move(file_name)));
}

void h_mobile_export_share(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  c.reply(plugin(c).share(std::move(path)));
}

}  // namespace

void register_mobile_export_commands(Dispatcher& d) {
  d.add("mobile_export_render_pdf", &h_mobile_export_render_pdf);
  d.add("mobile_export_write_file", &h_mobile_export_write_file);
  d.add("mobile_export_share", &h_mobile_export_share);
}

}  // namespace zudoze::commands
