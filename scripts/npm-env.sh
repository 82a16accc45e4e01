# shellcheck shell=bash
# Sourced by the scripts that run npm: npm keeps its cache and its logs in
# the tree's build folder, never in the home folder.
npm_config_cache=${npm_config_cache:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/npm-cache}
export npm_config_cache
