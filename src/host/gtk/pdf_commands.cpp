// Rows of the command table that need the desktop: native PDF export and the
// native print route.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "host/core/note_pictures.h"
#include "host/gtk/pdf_export.h"

namespace zudoze::commands {

namespace {

// The document's pictures are named as the note writes them and resolved here
// against the note's path, so the export's view is served no file outside
// the note's reach whatever the request says.
void h_export_pdf_native(Call& c) {
  std::string html, output_path;
  std::optional<std::string> note_path;
  std::vector<std::string> sources;
  if (!c.text("html", html) || !c.text("outputPath", output_path) || !c.opt_text("notePath", note_path)) return;
  if (c.args().contains("pictures") && !c.texts("pictures", sources)) return;
  std::vector<std::string> links;
  if (c.args().contains("links") && !c.texts("links", links)) return;
  std::vector<std::string> pictures;
  pictures.reserve(sources.size());
  for (const std::string& source : sources)
    pictures.push_back(note_path ? host::resolve_note_picture(source, *note_path).value_or("") : "");
  // The answer comes from the main thread once the export's view exists.
  auto call = std::make_shared<Call>(std::move(c));
  host::start_pdf_export(call->app(), std::move(html), std::move(output_path), std::move(pictures),
                         note_path ? host::note_picture_root(*note_path) : std::string(), std::move(links),
                         [call](Status s) { call->reply(s); });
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
