// The terrain library's camera: eye, view direction and frustum planes,
// refinement tolerances, light direction, and the visibility of tile boxes.
#pragma once
#include "terrain/damtile.h"

typedef struct _DamCamera {
    damFixed eye[3];
    int work[3]; // scratch of the mesh refinement
    int view[3]; // Q6 unit vector
    int halfFovH; // 1/512 turn
    int halfFovV;
    int planes[4][3];
    damFixed exaggeration;
    damFixed screenError;
    damFixed screenFactor;
    float light[3];
    int worldTo3D; // 256 = 1.0
} DamCamera;

extern DamCamera gDamCamera;
extern int cosTable[512];
extern int sinTable[512];

void InitCosSinTables(void);
void DamCamera_DamCamera(DamCamera* c);
void DamCamera_SetViewDirection(DamCamera* c, float x, float y, float z);
void DamCamera_SetLightDir(DamCamera* c, float x, float y, float z);
BOOLEAN DamCamera_BoxIsInViewFrustum(const DamCamera* c, const damFixed centre[3], damFixed hx, damFixed hy, damFixed hz,
                                     int maxDistance);
BOOLEAN DamCamera_TileIsInViewFrustum(const DamCamera* c, int tile, int maxDistance);
BOOLEAN DamCamera_SuperTileIsInViewFrustum(const DamCamera* c, int supertile, int maxDistance);
int DamCamera_GetTilesInViewFrustum(const DamCamera* c, int maxDistance, int* list, int size);
