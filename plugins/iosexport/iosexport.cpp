/*
 * Fails each export and share request with one fixed message, without looking at the arguments or
 * touching a file.
 */
#include "iosexport/iosexport.h"

namespace zudoze::plugins {

namespace {
Err unavailable() { return err(std::string(kIosexportUnavailable)); }
}  // namespace

Result<std::string> Iosexport::render_pdf(std::string, std::string) { return unavailable(); }
Result<std::string> Iosexport::write_file(std::string, std::string) { return unavailable(); }
Status Iosexport::share(std::string) { return unavailable(); }

}  // namespace zudoze::plugins
