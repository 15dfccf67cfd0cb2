// File access for the page, limited to the run-time scope.
//
//   plugin:fs|read_text_file  {path}                    -> the text (invalid UTF-8 replaced by U+FFFD)
//   plugin:fs|write_text_file {path, data, options: {append, create, createNew}} -> null
#pragma once

#include "commands/call.h"
#include "host/core/plugin_scope.h"

namespace zudoze::host {

void fs_read_text_file(commands::Call&& call, const FsScope& scope);
void fs_write_text_file(commands::Call&& call, const FsScope& scope);

}  // namespace zudoze::host
