// The page build output embedded at build time (target quenlet_ui_bundle).
#pragma once

#include "shell/asset_bundle.h"

namespace quenlet::shell {

const AssetBundle& ui_bundle();

}  // namespace quenlet::shell
