// Native PDF export: a finished HTML document printed to a PDF file by a
// hidden web view of its own, without a dialog. The outcome arrives later as
// the event "pdf-export-done".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

typedef struct _WebKitPrintOperation WebKitPrintOperation;

namespace zudoze::host {

inline constexpr const char* kPdfExportDoneEvent = "pdf-export-done";
// Sent at each step of a running export: {"outputPath":p,"step":s,
// "printed":n,"views":k,"limitSeconds":t}, s one of "printing", "printed",
// "merging" and "printing again". The export ends itself (with a
// "timed out" outcome) when no step follows the last within t seconds, so
// a page that waits somewhat longer than t from the last step never gives
// up on an export that is still working.
inline constexpr const char* kPdfExportProgressEvent = "pdf-export-progress";
inline constexpr const char* kNativePrintUnavailable = "Native print is only used on macOS.";

// Starts one export; callable from any thread. The document is written to a
// private temporary file first (a failure there goes to `started` at once).
// The view is then made on the GTK main thread, and `started` receives the
// outcome of that step. The export ends, whatever happens, by removing the
// temporary file and the view and emitting kPdfExportDoneEvent through
// `app.events`: {"ok":true,"outputPath":p} or
// {"error":text,"ok":false,"outputPath":p}, where p is `output_path` as given,
// so a page can tell its own export from an overlapping one.
// The document refers to picture i as "pic/<i>"; `pictures[i]` is the file
// served for it, "" for one that is not served. A picture is served only
// when the file its name leads to is a regular file inside `picture_root`.
// `links` says where the document's marked links lead (see pdf_marks.h).
void start_pdf_export(platform::AppHandle& app, std::string html, std::string output_path,
                      std::vector<std::string> pictures, std::string picture_root, std::vector<std::string> links,
                      std::function<void(Status)> started);

// How many views print one export: 0 (the default) chooses by the document's
// size; 1 prints it with one view whatever its size.
void set_pdf_export_parts(size_t parts);

// For tests: the second view of an export in parts is served `extra` right
// after the document's <body> tag, so the views paginate differently.
void set_pdf_export_second_view_extra(std::string extra);

// Gives a print operation the page setup exports use: A4 portrait with the
// print document's 18 mm margins, which this engine takes from the setup
// rather than from the document's @page rule. The print dialog starts from it.
void use_document_page_setup(WebKitPrintOperation* op);

}  // namespace zudoze::host
