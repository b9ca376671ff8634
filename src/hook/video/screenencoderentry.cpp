// The entry of the hook's video library, which the hook loads the first time a runner records
// the screen (hook/screenencoder.h). Everything else is in a static core, hidden in the library.

#include "hook/video/screenencoderimpl.h"

extern "C" __attribute__((visibility("default"))) Pravik::ScreenEncoder *pravikScreenEncoder(
    const Pravik::ScreenEncoder::Hooks &hooks)
{
    return Pravik::makeScreenEncoder(hooks);
}
