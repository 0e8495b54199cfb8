// Autopilot link encryption: 32-byte and 1 KiB messages serialized and
// deserialized against OpenSSL's AES-128-CBC on the same bytes with its AES
// instructions masked (the peer runs the table-driven cipher, as ours does).
// Also the remote's key path: a button sentence's fields as the NMEA task
// parses them, through the remote task, to the key pair in the view-key
// mailbox.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "bluetooth/t_btremote.h"
#include "bluetooth/u_ipcrypt.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_memory.h"
#include "kernel/l_kernel.h"
#include "kernel/l_mbox.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "position/t_nmea.h"

namespace {

using Bytes = std::vector<U8>;

Bytes Pattern(size_t n, U8 seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (U8)(seed + 31 * i);
    return b;
}

// The byte-copy payload type: the message is a Bytes.
int CopyLength(void* msg, const G_DATA_TYPE*)
{
    return (int)static_cast<Bytes*>(msg)->size();
}
int CopySerialize(void* msg, void** out, int* room, int* size, const G_DATA_TYPE*)
{
    const Bytes& b = *static_cast<Bytes*>(msg);
    if ((int)b.size() > *room)
        return -10;
    memcpy(*out, b.data(), b.size());
    *size = (int)b.size();
    return (int)b.size();
}
int CopyDeserialize(void** msg, void* in, int* length, int* size, const G_DATA_TYPE*)
{
    auto* b = static_cast<Bytes*>(*msg);
    b->assign((U8*)in, (U8*)in + *length);
    *size = *length;
    return *length;
}
int CopyDeallocate(void*, BOOLEAN, const G_DATA_TYPE*)
{
    return 0;
}

const G_DATA_TYPE kCopy = {CopySerialize, CopyDeserialize, CopyLength, CopyDeallocate, nullptr, nullptr};
const G_DATA_TYPE* const kCopyMembers[] = {&kCopy};
const G_DATA_TYPE kEncrypted = {U_IPCRYPT_nGmsgSerializer, U_IPCRYPT_nGmsgDeserializer, U_IPCRYPT_nGmsgLength,
                                U_IPCRYPT_nGmsgDeallocator, U_IPCRYPT_nGmsgAlignment, kCopyMembers};

// A message of n bytes carries n - 18 payload bytes.
size_t PayloadFor(size_t message)
{
    return message - 18;
}

void SetKey()
{
    Bytes key = Pattern(16, 0x21);
    U_IPCRYPT_vSetDataKey(key.data());
}

void BM_Serialize(benchmark::State& state)
{
    SetKey();
    Bytes payload = Pattern(PayloadFor((size_t)state.range(0)), 3);
    for (auto _ : state) {
        void* out = nullptr;
        int room = 0, size = 0;
        const int n = U_IPCRYPT_nGmsgSerializer(&payload, &out, &room, &size, &kEncrypted);
        benchmark::DoNotOptimize(n);
        free(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Serialize)->Arg(32)->Arg(1024);

void BM_Deserialize(benchmark::State& state)
{
    // Messages in the order they were made: each block moves forward, as the
    // replay guard asks; the key is set again when the batch starts over.
    SetKey();
    Bytes payload = Pattern(PayloadFor((size_t)state.range(0)), 3);
    std::vector<Bytes> batch(512);
    for (Bytes& m : batch) {
        void* out = nullptr;
        int room = 0, size = 0;
        const int n = U_IPCRYPT_nGmsgSerializer(&payload, &out, &room, &size, &kEncrypted);
        m.assign((U8*)out, (U8*)out + n);
        free(out);
    }
    size_t i = 0;
    Bytes got, work;
    SetKey();
    for (auto _ : state) {
        if (i == batch.size()) {
            state.PauseTiming();
            SetKey();
            i = 0;
            state.ResumeTiming();
        }
        work = batch[i++];
        int length = (int)work.size(), size = 0;
        void* msg = &got;
        const int n = U_IPCRYPT_nGmsgDeserializer(&msg, work.data(), &length, &size, &kEncrypted);
        if (n < 0)
            state.SkipWithError("refused");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
BENCHMARK(BM_Deserialize)->Arg(32)->Arg(1024);

// The peer: the same byte count through EVP AES-128-CBC with a zero vector.
void Peer(benchmark::State& state, bool encrypt)
{
    const Bytes key = Pattern(16, 0x21), data = Pattern((size_t)state.range(0), 3);
    const U8 iv[16] = {};
    Bytes out(data.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out.data(), &n, data.data(), (int)data.size());
        EVP_CipherFinal_ex(ctx, out.data() + n, &m);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}
void BM_OpenSslEncrypt(benchmark::State& state)
{
    Peer(state, true);
}
void BM_OpenSslDecrypt(benchmark::State& state)
{
    Peer(state, false);
}
BENCHMARK(BM_OpenSslEncrypt)->Arg(32)->Arg(1024);
BENCHMARK(BM_OpenSslDecrypt)->Arg(32)->Arg(1024);

// A VIEW2 press and release as parsed fields, through the remote task, to
// the EXIT... VIEW key pair waiting in mailbox 6.
void BM_RemoteKeyPath(benchmark::State& state)
{
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    L_MBOX_DefineSema(M_BT_REMOTE, SEMA_MBOX_BTREMOTE);
    T_BTREMOTE_vInit();
    H_DATABASE_bUpdateEverythingU32(FCID_TVUE, M_VIEWKEY, P_NORMAL, D_MAILBOX, nullptr, DB_NEVER_EXPIRES);
    auto drain = [] {
        int n = 0;
        while (MsgHeader* m = L_MBOX_Receive(M_VIEWKEY)) {
            H_MEMORY_vFree(m);
            n++;
        }
        return n;
    };
    auto sentence = [](const char* fields) {
        T_NMEA_vHandleRemoteSentence(100, fields, "00");
        L_SEMA_SetPending(SEMA_MBOX_BTREMOTE);
        T_BTREMOTE_vHandleSemaphore(SEMA_MBOX_BTREMOTE);
    };
    drain();
    for (auto _ : state) {
        sentence("40,01");
        const int keys = drain();
        if (keys != 2)
            state.SkipWithError("no key pair");
        sentence("40,00");
    }
}
BENCHMARK(BM_RemoteKeyPath);

} // namespace

int main(int argc, char** argv)
{
    // Mask the AES instructions before OpenSSL reads the CPU's capabilities.
    if (getenv("OPENSSL_ia32cap") == nullptr) {
        setenv("OPENSSL_ia32cap", "~0x200000000000000", 1);
        execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
