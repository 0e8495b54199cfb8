// Anchor link bytes: the framer, the JSON reader and the message parser, on
// arbitrary input, both whole and through a link's receive buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bluetooth/u_bluetooth_spira.h"
#include "bluetooth/u_json_decoder.h"
#include "bluetooth/u_spiralink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const spiraAddress address = {{1, 2, 3, 4, 5, 6}, 1};
    // The link is opened once per process, and every input is fed through the same link.
    static const int link = [] { return U_SPIRALINK_nOpen(-1, &address); }();

    std::vector<char> text(data, data + size);
    // The copy is NUL-terminated for the JSON decoder; the bytes themselves are not changed.
    text.push_back(0);
    if (JSON_decoder root = new_JSON_decoder(text.data()))
        JSON_decoder_done(root);

    int start = 0, length = 0;
    // The framer's start and length select the object. The parser gets a terminated copy of just
    // those bytes.
    if (U_BLUETOOTH_SPIRA_bCompleteSpiraMessage(data, (int)size, &start, &length)) {
        std::vector<U8> object(data + start, data + start + length);
        object.push_back(0);
        spiraMessage msg;
        spiraAddress from = address;
        // A message is composed only when the parse returned 0, into a buffer the size of a
        // receive buffer.
        if (U_BLUETOOTH_SPIRA_nParseSpiraMessage(&from, object.data(), length, &msg) == 0) {
            U8 out[SPIRA_RECEIVE_BUFFER_SIZE];
            U_BLUETOOTH_SPIRA_nComposeSpiraMessage(&msg, out, sizeof out);
        }
    }
    // The whole input also goes through the link's own receive buffer.
    U_SPIRALINK_nFeed(link, data, (int)size);
    // Clears every callback so that none is carried into the next input.
    U_BLUETOOTH_SPIRA_nClearAllCallbacks(nullptr);
    return 0;
}
