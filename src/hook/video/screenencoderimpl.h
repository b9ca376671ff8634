#pragma once

#include "hook/screenencoder.h"

namespace Pravik {

// The H.264 encoder of the hook's screen streams, over FFmpeg.
ScreenEncoder *makeScreenEncoder(const ScreenEncoder::Hooks &hooks);

} // namespace Pravik
