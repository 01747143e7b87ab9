#pragma once
// Kestrin's resources: menu 128 (the six popups of the tool and the analysis popup before
// 表示; the import of other formats beside the load command) and accelerator table 128, the
// 63-entry string table (and beside it the prompts of the commands added since), About
// dialog 100, icon groups 128 and 129, tool-bar bitmap and button list 128 and the version
// block. Built once on first use, alive until the process ends.

#include "ResourceTypes.h"

namespace kestrin {

const CResourceTable& KestrinResources();

} // namespace kestrin
