/*
 * Works out the content type of a served file from the end of its path, and puts a script carrying
 * the bridge token into the index page. Both functions work on their arguments alone and share no
 * state.
 */
#include "host/core/static_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zudoze::host {

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/plain; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".map", "application/json"},
  }};
  // The table holds lower-case endings, so a lowered copy lets "LOGO.PNG" match ".png". The lambda
  // takes unsigned char because tolower is undefined for negative values.
  std::string lower(path);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The dot is part of the comparison: the last three characters of "a.mjs" are "mjs", not ".js",
  // so the order of the table does not matter.
  for (const auto& [ext, type] : kTypes)
    if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
      return std::string(type);
  return "application/octet-stream";
}

std::string inject_bridge_script(const std::string& index_html, const std::string& token) {
  const std::string script = "<script>window.__ZUDOZE_BRIDGE__={token:\"" + token + "\"};</script>";
  size_t head = index_html.find("<head>");
  // The search is exact, so a head tag with attributes or capitals also ends up here, with the
  // script before the whole page.
  if (head == std::string::npos) return script + index_html;
  std::string out = index_html;
  // 6 is the length of "<head>": the script lands first inside the head and runs ahead of the
  // scripts after it.
  out.insert(head + 6, script);
  return out;
}

}  // namespace zudoze::host
