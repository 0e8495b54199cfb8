// Icon, image and polygon decoders over arbitrary bytes.
#include "../graphics/decoder_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfxfuzz::RunDecoders(data, size);
    return 0;
}
