# Embeds the JSON files of config/ into zudoze_host_core (included from
# src/host/CMakeLists.txt).
file(GLOB_RECURSE _zudoze_config_json CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/config/*.json")
set(_zudoze_config_cpp "${CMAKE_BINARY_DIR}/generated/embedded_config.cpp")
add_custom_command(
  OUTPUT "${_zudoze_config_cpp}"
  COMMAND ${CMAKE_COMMAND} -DCONFIG_DIR=${CMAKE_SOURCE_DIR}/config -DOUT=${_zudoze_config_cpp}
          -P ${CMAKE_SOURCE_DIR}/config/embed.cmake
  DEPENDS ${_zudoze_config_json} "${CMAKE_SOURCE_DIR}/config/embed.cmake"
  COMMENT "Embedding config/"
  VERBATIM)
target_sources(zudoze_host_core PRIVATE "${_zudoze_config_cpp}")
