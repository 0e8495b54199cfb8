/*
 * Gives the protocol tests a scripted peer and recording callbacks. Key files are written into a
 * settings folder made for each test process at start-up. Each recording callback appends its
 * kind, id, type, method, result and values to g_calls and returns 7, and Cb picks one by kind. A
 * Peer installs Hook, which keeps every message the unit sends along with its composed text, and
 * Deliver feeds a text through parsing and execution as if it came from the peer's address.
 * Response, Notification and Nak build the texts to deliver.
 */
#include "spira_peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/l_utils.h"
#include "support/t_support.h"

namespace spira_test {

namespace {

// Each test process gets a settings folder of its own, taken away when it exits.
const bool s_root = [] {
    // TARROW_CWD is set only when mkdir creates the folder; if the folder already exists, the
    // environment is left as it was.
    const std::string dir = tsupport::ProcessTempDir() + "spira";
    if (mkdir(dir.c_str(), 0700) == 0)
        setenv("TARROW_CWD", dir.c_str(), 1);
    return true;
}();

std::string KeyPath()
{
    return std::string(L_UTILS_cpGetPathnamePtr()) + "/spira_keys.txt";
}

} // namespace

const char* const kKeyFile = "65537 1600880117 111186689\n65537 1602721147 1006672913\n"
                             "65537 1604082457 1116954629\n65537 1607208091 241031177\n"
                             "65537 1608410989 580979033\n65537 1610015621 1249955621\n"
                             "65537 1611219479 874809473\n65537 1612664939 1590537905\n"
                             "65537 1613869913 864921473\n65537 1615316477 1350166529\n";
// Starts with two lines of its own, then the first eight lines of kKeyFile in the same order;
// kKeyFile's last two lines are left out.
const char* const kOtherKeyFile = "65537 3601800221 1778720129\n65537 3603961073 3181797281\n"
                                  "65537 1600880117 111186689\n65537 1602721147 1006672913\n"
                                  "65537 1604082457 1116954629\n65537 1607208091 241031177\n"
                                  "65537 1608410989 580979033\n65537 1610015621 1249955621\n"
                                  "65537 1611219479 874809473\n65537 1612664939 1590537905\n";

void WriteKeyFile(const char* text)
{
    (void)s_root;
    FILE* f = fopen(KeyPath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
    // The file is written first and then limited to owner read and write.
    chmod(KeyPath().c_str(), 0600);
}

void RemoveKeyFile()
{
    unlink(KeyPath().c_str());
}

std::vector<Call> g_calls;

namespace {

using A = spiraAddress*;
using T = spiraMsgType;
using M = spiraMethod;
using R = spiraResultCode;

void Record(const char* kind, U32 id, T t, M m, R r, std::vector<long long> v)
{
    g_calls.push_back({kind, id, t, m, r, std::move(v)});
}

int ResultCb(A, U32 id, T t, M m, R r, void*)
{
    Record("result", id, t, m, r, {});
    return 7;
}
int ModeCb(A, U32 id, T t, M m, R r, spiraModeType v, void*)
{
    Record("mode", id, t, m, r, {v});
    return 7;
}
int StateCb(A, U32 id, T t, M m, R r, spiraStateType a, spiraStateType b, void*)
{
    Record("state", id, t, m, r, {a, b});
    return 7;
}
int DepthCb(A, U32 id, T t, M m, R r, int a, int b, void*)
{
    Record("depth", id, t, m, r, {a, b});
    return 7;
}
int LedsCb(A, U32 id, T t, M m, R r, spiraLedType a, spiraIntensityType b, spiraIntensityType c, void*)
{
    Record("leds", id, t, m, r, {a, b, c});
    return 7;
}
int PowerCb(A, U32 id, T t, M m, R r, spiraPowerType a, spiraPowerType b, void*)
{
    Record("power", id, t, m, r, {a, b});
    return 7;
}
int DeviceCb(A, U32 id, T t, M m, R r, BD_ADDR_t* addr, spiraPeerType peer, char* name, char* serial, int version,
             int battery, BOOLEAN connected, spiraDesignationType designation, void*)
{
    // A null address records -1; name and serial are kept only as lengths, so a name of "Bow"
    // records 3.
    Record("device", id, t, m, r,
           {addr ? addr->BD_ADDR0 : -1, peer, (long long)std::string(name).size(),
            (long long)std::string(serial).size(), version, battery, connected, designation});
    return 7;
}
int UpdateCb(A, U32 id, T t, M m, R r, int n, void*)
{
    Record("update", id, t, m, r, {n});
    return 7;
}
int AuthCb(A, U32 id, T t, M m, R r, U64 data, void*)
{
    Record("auth", id, t, m, r, {(long long)data});
    return 7;
}

} // namespace

void* Cb(const char* kind)
{
    const std::string k = kind;
    if (k == "result") return (void*)ResultCb;
    if (k == "mode") return (void*)ModeCb;
    if (k == "state") return (void*)StateCb;
    if (k == "depth") return (void*)DepthCb;
    if (k == "leds") return (void*)LedsCb;
    if (k == "power") return (void*)PowerCb;
    if (k == "device") return (void*)DeviceCb;
    if (k == "update") return (void*)UpdateCb;
    // Any kind not named above, including a misspelt one, gets the auth callback.
    return (void*)AuthCb;
}

Peer::Peer() : address{}
{
    address.addr = {0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    address.nChannel = 1;
    // Callbacks for this address are cleared before the hook goes in, and g_calls is emptied, so
    // each test starts with nothing recorded.
    U_BLUETOOTH_SPIRA_nClearAllCallbacks(&address);
    U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(Hook, this);
    g_calls.clear();
}

Peer::~Peer()
{
    // The hook is removed before the callbacks are cleared, the reverse of the constructor's
    // order.
    U_BLUETOOTH_SPIRA_nSetSpiraControlMsgCallback(nullptr, nullptr);
    U_BLUETOOTH_SPIRA_nClearAllCallbacks(&address);
}

int Peer::Hook(spiraMessage* msg, void* param)
{
    auto* self = (Peer*)param;
    self->sent.push_back(*msg);
    U8 buf[SPIRA_RECEIVE_BUFFER_SIZE];
    int n = U_BLUETOOTH_SPIRA_nComposeSpiraMessage(msg, buf, sizeof buf);
    // A failed compose stores an empty text, so sent and texts stay aligned by index.
    self->texts.push_back(n < 0 ? std::string() : std::string((const char*)buf, (size_t)n));
    return self->hookResult;
}

int Peer::Deliver(const std::string& text)
{
    spiraMessage m;
    if (U_BLUETOOTH_SPIRA_nParseSpiraMessage(&address, (const U8*)text.c_str(), (int)text.size(), &m) != 0)
        return -2;
    return U_BLUETOOTH_SPIRA_nExecuteSpiraMessage(&m);
}

std::string Response(spiraMethod method, U32 id, const char* result, const std::string& output)
{
    // An empty output becomes "output":null; any other output is wrapped in braces, so "x":1 gives
    // "output":{"x":1}.
    return "{\"apiver\":1,\"id\":" + std::to_string(id) + ",\"type\":\"spiraMsgRsp\",\"method\":\"" +
           U_BLUETOOTH_SPIRA_pcComposeSpiraMethod(method) + "\",\"result\":\"" + result +
           "\",\"output\":" + (output.empty() ? "null" : "{" + output + "}") + "}";
}

std::string Notification(const char* method, U32 id, const std::string& notify)
{
    // Unlike Response, the notify part is always wrapped in braces, even when empty, and there is
    // no result field.
    return "{\"apiver\":1,\"id\":" + std::to_string(id) + ",\"type\":\"spiraMsgNotify\",\"method\":\"" + method +
           "\",\"notify\":{" + notify + "}}";
}

std::string Nak(const char* method, U32 id)
{
    // Carries only apiver, id, type and method, with no result and no parameters.
    return "{\"apiver\":1,\"id\":" + std::to_string(id) + ",\"type\":\"spiraMsgNak\",\"method\":\"" + method + "\"}";
}

} // namespace spira_test
