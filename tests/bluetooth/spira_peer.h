// A scripted anchor peer for the protocol tests: records what the unit sends
// through the hook and feeds texts back through framing, parsing and dispatch.
#pragma once
#include <string>
#include <vector>

#include "bluetooth/u_bluetooth_spira.h"

namespace spira_test {

// The key file every test process reads (written into its own settings folder).
extern const char* const kKeyFile;
extern const char* const kOtherKeyFile;
void WriteKeyFile(const char* text);
void RemoveKeyFile();

struct Call {
    std::string kind;
    U32 id;
    spiraMsgType type;
    spiraMethod method;
    spiraResultCode result;
    std::vector<long long> values;
};

class Peer {
public:
    Peer();  // installs the hook, clears the pending table
    ~Peer(); // removes the hook

    spiraAddress address;
    std::vector<spiraMessage> sent; // messages the unit handed to the hook
    std::vector<std::string> texts;  // and their composed texts
    int hookResult = 0;

    // Parses and dispatches one text as coming from this peer; -2 when the
    // parse refused it.
    int Deliver(const std::string& text);
    static int Hook(spiraMessage* msg, void* param);
};

extern std::vector<Call> g_calls;
void* Cb(const char* kind); // a recording callback of the named kind

std::string Response(spiraMethod method, U32 id, const char* result, const std::string& output);
std::string Notification(const char* method, U32 id, const std::string& notify);
std::string Nak(const char* method, U32 id);

} // namespace spira_test
