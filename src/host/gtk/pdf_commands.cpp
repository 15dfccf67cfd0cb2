// Rows of the command table that need the desktop: native PDF export and the
// native print route.
#include <memory>

#include "commands/dispatcher.h"
#include "host/gtk/pdf_export.h"

namespace zudoze::commands {

namespace {

void h_export_pdf_native(Call& c) {
  std::string html, output_path;
  if (!c.text("html", html) || !c.text("outputPath", output_path)) return;
  // The answer comes from the main thread once the export's view exists.
  auto call = std::make_shared<Call>(std::move(c));
  host::start_pdf_export(call->app(), std::move(html), std::move(output_path), [call](Status s) { call->reply(s); });
}

void h_print_native(Call& c) {
  std::string html;
  if (!c.text("html", html)) return;
  c.fail(host::kNativePrintUnavailable);
}

}  // namespace

void register_pdf_commands(Dispatcher& d) {
  d.add("export_pdf_native", &h_export_pdf_native);
  d.add("print_native", &h_print_native);
}

}  // namespace zudoze::commands
