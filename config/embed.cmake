# Writes a C++ source that carries the JSON files of this folder (the
# permission catalogue, the page's capability and the app settings), so the
# program reads no configuration file at run time.
#   cmake -DCONFIG_DIR=<this folder> -DOUT=<file.cpp> -P embed.cmake
file(GLOB_RECURSE _files RELATIVE "${CONFIG_DIR}" "${CONFIG_DIR}/*.json")
list(SORT _files)
set(_body "// Generated from config/ by config/embed.cmake; do not edit.\n")
string(APPEND _body "#include \"host/core/plugin_config.h\"\n\nnamespace zudoze::host {\n\n")
string(APPEND _body "const std::vector<EmbeddedFile>& embedded_config_files() {\n")
string(APPEND _body "  static const std::vector<EmbeddedFile> files = {\n")
foreach(_f IN LISTS _files)
  file(READ "${CONFIG_DIR}/${_f}" _text)
  string(FIND "${_text}" ")zudoze_json\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "${_f} holds the raw-string delimiter")
  endif()
  string(APPEND _body "      {\"${_f}\", R\"zudoze_json(${_text})zudoze_json\"},\n")
endforeach()
string(APPEND _body "  };\n  return files;\n}\n\n}  // namespace zudoze::host\n")
file(WRITE "${OUT}" "${_body}")
