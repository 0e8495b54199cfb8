// Icon, image and polygon decoders over arbitrary bytes: a run that writes
// outside its pane, its bitmap or its input is a finding.
#include "../graphics/decoder_fuzz_body.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const gfxfuzz::Outcome o = gfxfuzz::RunDecoders(data, size);
    if (!o.guardsIntact || !o.paneKept || !o.inputKept)
        std::abort();
    return 0;
}
