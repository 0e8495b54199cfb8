// libFuzzer entry for the icon, image and polygon decoders (clang builds only).
#include "../decoder_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfxfuzz::RunDecoders(data, size);
    return 0;
}
