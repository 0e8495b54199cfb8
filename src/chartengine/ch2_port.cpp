// The engine's reads, forwarded through the port the chart display installs.
#include "chartengine/ch2_types.h"

namespace {

// The read functions the engine calls. They are all null until ch2_SetPort installs some, so until
// then each read answers CH2_STATUS_CARD_REMOVED.
CH2_PORT s_Port = {nullptr, nullptr, nullptr, nullptr};

} // namespace

void ch2_SetPort(const CH2_PORT* pPort)
{
    // Passing null uninstalls the port.
    if (pPort == nullptr)
        s_Port = CH2_PORT{nullptr, nullptr, nullptr, nullptr};
    else
        s_Port = *pPort;
}

ERRORCODE ch2_ReadByte(CHARTCONTEXT2* c, UINT* pValue)
{
    *pValue = 0;
    // The output was zeroed first, so a read without a port leaves 0.
    if (s_Port.pfnReadByte == nullptr)
        return CH2_STATUS_CARD_REMOVED;
    return s_Port.pfnReadByte(c, pValue);
}

ERRORCODE ch2_ReadWord(CHARTCONTEXT2* c, UINT* pValue)
{
    *pValue = 0;
    if (s_Port.pfnReadWord == nullptr)
        return CH2_STATUS_CARD_REMOVED;
    return s_Port.pfnReadWord(c, pValue);
}

ERRORCODE ch2_ReadLong(CHARTCONTEXT2* c, UINT32* pValue)
{
    *pValue = 0;
    if (s_Port.pfnReadLong == nullptr)
        return CH2_STATUS_CARD_REMOVED;
    return s_Port.pfnReadLong(c, pValue);
}

ERRORCODE ch2_ReadBlock(UCHAR* pBuffer, SINT nCount, CHARTCONTEXT2* c)
{
    // A negative count fails before the port is checked. A zero count succeeds without calling the
    // port, but only when a port is installed.
    if (nCount < 0)
        return CH2_STATUS_BAD_RECORD;
    if (s_Port.pfnReadBlock == nullptr)
        return CH2_STATUS_CARD_REMOVED;
    if (nCount == 0)
        return CH2_STATUS_SUCCESS;
    return s_Port.pfnReadBlock(pBuffer, nCount, c);
}
