/*
 * Holds the image toolkit's static storage and hands it to iitInitToolkit under the RES_IIT lock:
 * a 3 MiB load buffer and three tile caches of 64 tiles at 256, 128 tiles at 128 and 256 tiles at
 * 64 pixels. Shutdown takes the same lock. The entries of tileSizes, tileNum and tileCachePtr pair
 * by index.
 */
#include "imagery/iit_setup.h"

#include "imagery/iit.h"
#include "kernel/l_mutex.h"
#include "platform/p_ids.h"

namespace {

constexpr int kLoadBufferBytes = 3145728;
constexpr int tileSizes[3] = {256, 128, 64};
constexpr int tileNum[3] = {64, 128, 256};

// Each cache block: its slot records, then its pixels (sized from our Tile record).
alignas(16) char iitLoadBuffer[kLoadBufferBytes];
alignas(16) U8 s_u8TileCache_0[IIT_CACHE_BYTES(256, 64)];
alignas(16) U8 s_u8TileCache_1[IIT_CACHE_BYTES(128, 128)];
alignas(16) U8 s_u8TileCache_2[IIT_CACHE_BYTES(64, 256)];
U8* const tileCachePtr[3] = {s_u8TileCache_0, s_u8TileCache_1, s_u8TileCache_2};

} // namespace

void T_CHART_3D_vInitImageToolkit(void)
{
    L_MUTEX_Scope<RES_IIT> lock;
    iitInitToolkit(iitLoadBuffer, kLoadBufferBytes, 3, tileSizes, tileNum, tileCachePtr);
}

void T_CHART_3D_vShutdownImageToolkit(void)
{
    L_MUTEX_Scope<RES_IIT> lock;
    iitShutdown();
}
