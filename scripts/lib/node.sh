# Sourced by the scripts that run Node.js: puts the Node.js that setup.sh
# installs into .tools/node (when the machine's is too old) first on PATH.
_zudoze_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/.tools/node/node_modules/.bin"
if [ -x "$_zudoze_node_bin/node" ]; then
  case ":$PATH:" in *":$_zudoze_node_bin:"*) ;; *) export PATH="$_zudoze_node_bin:$PATH" ;; esac
fi
unset _zudoze_node_bin
