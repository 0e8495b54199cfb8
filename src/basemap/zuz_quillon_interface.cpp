// Placeholder bodies until the readers land: no file set is ever usable.
#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_query.h"
#include "basemap/zuz_quillon_render.h"

int ZuzFile_Check(char* /*fname*/) { return 0; }
ZuzFileH ZuzFile_Open(char* /*fname*/) { return nullptr; }
void ZuzFile_Close(ZuzFileH /*zuzFile*/) {}
S32 ZuzFile_SoftwareVersionMajor(ZuzFileH) { return -1; }
S32 ZuzFile_SoftwareVersionMinor(ZuzFileH) { return -1; }
S32 ZuzFile_SoftwareVersionBuild(ZuzFileH) { return -1; }
S32 ZuzFile_SoftwareVersionRevision(ZuzFileH) { return -1; }
char* ZuzFile_BuildNumber(ZuzFileH) { return nullptr; }
char* ZuzFile_EngineeringRev(ZuzFileH) { return nullptr; }
char* ZuzFile_PartName(ZuzFileH) { return nullptr; }
U32 ZuzFile_BuildNumberTimes1000(ZuzFileH) { return 0xFFFFFFFF; }
U32 ZuzFile_PartNumberMajor(ZuzFileH) { return 0xFFFFFFFF; }
U32 ZuzFile_PartNumberMinor(ZuzFileH) { return 0xFFFFFFFF; }
void ZuzFile_ChartInfo(U_CHART_GENERIC_ChartInstance_VBTestChartData*, double, double, int) {}
