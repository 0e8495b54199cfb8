/*
 * Fixed-point software renderer. A tsDisplay holds model-view and projection stacks, their product
 * Combine, the viewport scale and the frame buffers. Callers pick a matrix mode, load or multiply
 * into that stack's top, then call tsDisplay_CombineMatrices. Vertex processing, clip checks,
 * projection and the CalcZ/CalcX solvers read only Combine, so it must be recombined after matrix
 * changes. World points go in as row vectors of east, negated altitude and north.
 */
#include "chart3d/tsdisplay.h"

#include "kernel/h_memory.h"

#include <cstring>

// The display in use, set by the task's display initialisation.
tsDisplay* g_CurDisplay = nullptr;

namespace {

// Returns null for an unknown matrix mode. Load, translate and perspective then do nothing.
tsMatrix* Top(tsDisplay* m)
{
    switch (m->MatrixMode) {
    case TS_MODELVIEW: return &m->ModelView[m->MVStackPtr];
    case TS_PROJECTION: return &m->Projection[m->ProjStackPtr];
    default: return nullptr;
    }
}

struct Clip4 {
    i64 X, Y, Z, W;
};

// Row vector (p0, p1, p2, 1) times the combined matrix.
Clip4 Transform(const tsMatrix& c, i64 p0, i64 p1, i64 p2)
{
    i64 r[4];
    for (int k = 0; k < 4; ++k) {
        const i64 s = ts_add64(ts_add64(ts_mul64(p0, c.m[0][k]), ts_mul64(p1, c.m[1][k])), ts_mul64(p2, c.m[2][k]));
        r[k] = ts_add64(s >> 16, c.m[3][k]);
    }
    return {r[0], r[1], r[2], r[3]};
}

// A zero W reports only TS_CLIP_W0. Otherwise x and y are tested against -W..W and depth against
// 0..W. For example, with W 100 and X -150 the LEFT bit is set.
i32 ClipCode(const Clip4& p)
{
    if (p.W == 0)
        return TS_CLIP_W0;
    i32 code = 0;
    if (p.Y < -p.W)
        code |= TS_CLIP_TOP;
    else if (p.Y > p.W)
        code |= TS_CLIP_BOTTOM;
    if (p.X < -p.W)
        code |= TS_CLIP_LEFT;
    else if (p.X > p.W)
        code |= TS_CLIP_RIGHT;
    if (p.Z < 0)
        code |= TS_CLIP_NEAR;
    else if (p.Z > p.W)
        code |= TS_CLIP_FAR;
    return code;
}

// Shifts through u32, so a negative value is multiplied by 32 as a bit pattern.
i32 Shl5(i32 a) { return (i32)((u32)a << 5); }

// Q16 product kept as bits 16..47.
i32 Q16(i64 a, i64 b) { return ts_lo32(ts_mul64(a, b) >> 16); }

// (numerator << 16) / denominator; a zero denominator (the row or column
// parallel to the solved axis) saturates with the numerator's sign.
i32 SolveQ16(i64 numerator, i64 denominator)
{
    if (denominator == 0)
        return numerator > 0 ? 0x7FFFFFFF : numerator < 0 ? -0x7FFFFFFF : 0;
    const i64 n = ts_shl64(numerator, 16);
    if (denominator == -1)
        return ts_lo32(ts_sub64(0, n));
    return ts_lo32(n / denominator);
}

} // namespace

void tsDisplay_SetParams(tsDisplay* m, i32 width, i32 height)
{
    m->Width = width;
    m->Height = height;
    // RenderPitch assumes two bytes a pixel. ViewScale is half the size and ViewTrans is the
    // centre in Q16; width 800 gives scale 400 and translation 400 << 16.
    m->DispSize = width * height;
    m->RenderPitch = width * 2;
    m->ViewScaleX = width >> 1;
    m->ViewScaleY = height >> 1;
    m->ViewTransX = (width >> 1) << 16;
    m->ViewTransY = (height >> 1) << 16;
}

void tsDisplay_Init(tsDisplay* m, i32 width, i32 height, u32* front, u32* back, i32 /*param*/)
{
    // Everything is zeroed, including stack pointers and matrices, so callers must load identities
    // before use.
    std::memset((void*)m, 0, sizeof *m);
    tsDisplay_SetParams(m, width, height);
    m->RenderMode = tsRM_FLAT;
    m->FrontBuffer = front;
    m->BackBuffer = m->RenderSurface = back;
}

void tsDisplay_Resize(tsDisplay* m, i32 width, i32 height) { tsDisplay_SetParams(m, width, height); }

void tsDisplay_SwapBuffers(tsDisplay* m)
{
    // Scans is cleared on each swap. The render surface always follows the new back buffer.
    std::memset(m->Scans, 0, sizeof m->Scans);
    u32* t = m->FrontBuffer;
    m->FrontBuffer = m->BackBuffer;
    m->BackBuffer = m->RenderSurface = t;
}

void tsDisplay_ClearColorx(tsDisplay* m, u32 color, i32 alpha)
{
    u32* p = m->RenderSurface;
    if (!p)
        return;
    if (m->RenderMode == tsRM_FLAT) {
        // Flat mode packs two 16-bit pixels per word, so it writes DispSize / 2 words; 800 x 480
        // gives 192000. Other modes write one word per pixel with alpha in the upper half.
        const u32 pair = (color & 0xFFFF) | (color << 16);
        for (i32 i = 0; i < m->DispSize / 2; ++i)
            p[i] = pair;
    } else {
        const u32 word = color | ((u32)alpha << 16);
        for (i32 i = 0; i < m->DispSize; ++i)
            p[i] = word;
    }
}

void tsDisplay_SetColor(tsDisplay* m, u32 color) { m->CurColor = color; }

void tsDisplay_SetVertexBuffers(tsDisplay* m, tsTVertex* trans, tsVertex* screen, i32 count)
{
    m->TVerts = trans;
    m->SVerts = screen;
    m->TVertCount = m->SVertCount = count;
    // Lent buffers are marked as not owned, so EnsureVertexBuffers never frees or grows them.
    m->OwnsVertexBuffers = 0;
}

void tsDisplay_VertexPointer(tsDisplay* m, i32 size, i32 type, i32 stride, i32* ptr)
{
    m->VertexSize = size;
    m->VertexType = type;
    m->VertexStride = stride;
    m->VertexArray = ptr;
}

void tsDisplay_ColorPointer(tsDisplay* m, i32 size, i32 type, i32 stride, i32* ptr)
{
    m->ColorSize = size;
    m->ColorType = type;
    m->ColorStride = stride;
    m->ColorArray = ptr;
}

void tsDisplay_TexCoordPointer(tsDisplay* m, i32 size, i32 type, i32 stride, i32* ptr)
{
    m->TexCoordSize = size;
    m->TexCoordType = type;
    m->TexCoordStride = stride;
    m->TexCoordArray = ptr;
}

void tsDisplay_Enable(tsDisplay* m, u32 state) { m->GeneralState |= state; }
void tsDisplay_Disable(tsDisplay* m, u32 state) { m->GeneralState &= ~state; }
// These hooks do nothing in this renderer.
void tsDisplay_Reserve(tsDisplay*, tsTileCache*) {}
void tsDisplay_UnReserve(tsDisplay*, tsTileCache*) {}
void tsDisplay_Rotatex(tsDisplay*, i32, i32, i32, i32) {}

void tsDisplay_MatrixMode(tsDisplay* m, i32 mode) { m->MatrixMode = mode; }

void tsDisplay_LoadIdentity(tsDisplay* m)
{
    if (tsMatrix* t = Top(m))
        tsMatrix_Identity(t);
}

void tsDisplay_LoadMatrixx(tsDisplay* m, const tsMatrix* matrix)
{
    if (tsMatrix* t = Top(m))
        *t = *matrix;
}

void tsDisplay_Translatex(tsDisplay* m, i32 x, i32 y, i32 z)
{
    tsMatrix* t = Top(m);
    if (!t)
        return;
    tsMatrix tr, r;
    tsMatrix_Identity(&tr);
    tsMatrix_Translatex(&tr, x, y, z);
    // The current top is the first operand and the translation the second, and the product
    // replaces the top.
    tsMatrix_Multiply(&r, t, &tr);
    *t = r;
}

void tsDisplay_Perspective(tsDisplay* m, float fov, float aspect, float znear, float zfar)
{
    tsMatrix* t = Top(m);
    if (!t)
        return;
    tsMatrix p, r;
    tsMatrix_SetFOV(&p, fov, aspect, znear, zfar);
    tsMatrix_Multiply(&r, t, &p);
    *t = r;
}

void tsDisplay_PushMatrix(tsDisplay* m)
{
    i32* sp;
    tsMatrix* stack;
    i32 overflow;
    if (m->MatrixMode == TS_MODELVIEW) {
        sp = &m->MVStackPtr, stack = m->ModelView, overflow = TS_ERR_MVStackOverflow;
    } else if (m->MatrixMode == TS_PROJECTION) {
        sp = &m->ProjStackPtr, stack = m->Projection, overflow = TS_ERR_ProjStackOverflow;
    } else {
        return;
    }
    // A push with the pointer above 13 sets Error and leaves the stack unchanged, so the pointer
    // never exceeds 14.
    if (*sp > 13) {
        m->Error = overflow;
        return;
    }
    // The new top starts as a copy, so later loads or multiplies leave the saved matrix intact.
    stack[*sp + 1] = stack[*sp];
    ++*sp;
}

void tsDisplay_PopMatrix(tsDisplay* m)
{
    i32* sp;
    i32 underflow;
    if (m->MatrixMode == TS_MODELVIEW) {
        sp = &m->MVStackPtr, underflow = TS_ERR_MVStackUnderflow;
    } else if (m->MatrixMode == TS_PROJECTION) {
        sp = &m->ProjStackPtr, underflow = TS_ERR_ProjStackUnderflow;
    } else {
        return;
    }
    // A pop at the bottom sets Error, and entry 0 stays current.
    if (*sp < 1) {
        m->Error = underflow;
        return;
    }
    --*sp;
}

void tsDisplay_CombineMatrices(tsDisplay* m)
{
    tsMatrix_Multiply(&m->Combine, &m->Projection[m->ProjStackPtr], &m->ModelView[m->MVStackPtr]);
}

namespace {

// Buffers lent by the caller are a limit; only the display's own grow.
bool EnsureVertexBuffers(tsDisplay* m, i32 n)
{
    // Buffers that are large enough are kept. Buffers the display owns are replaced rather than
    // grown, and their contents are not carried over.
    if (n <= m->TVertCount && n <= m->SVertCount)
        return true;
    if ((m->TVerts || m->SVerts) && !m->OwnsVertexBuffers)
        return false;
    if (m->TVerts)
        H_MEMORY_vFree(m->TVerts);
    if (m->SVerts)
        H_MEMORY_vFree(m->SVerts);
    m->TVerts = (tsTVertex*)H_MEMORY_pvMalloc((U32)(sizeof(tsTVertex) * (size_t)n));
    m->SVerts = (tsVertex*)H_MEMORY_pvMalloc((U32)(sizeof(tsVertex) * (size_t)n));
    m->TVertCount = m->SVertCount = n;
    m->OwnsVertexBuffers = 1;
    return true;
}

} // namespace

i32 tsDisplay_ProcessVertices(tsDisplay* m, i32 startVertex, i32 endVertex)
{
    // endVertex is exclusive, so n is the vertex count.
    const i32 n = endVertex - startVertex;
    if (n <= 0 || !m->VertexArray || !m->TexCoordArray || !EnsureVertexBuffers(m, n))
        return 0;
    // A non-zero start skips whole vertices in both arrays.
    const i32* pos = m->VertexArray + (size_t)startVertex * 3;
    const i32* tex = m->TexCoordArray + (size_t)startVertex * 2;
    // clipAnd starts with all seven bits and is ANDed with each code. For example, codes LEFT and
    // LEFT|TOP leave LEFT, and the call returns 0 because every vertex lies beyond the left plane.
    i32 clipAnd = 0x7F;
    for (i32 i = 0; i < n; ++i, pos += 3, tex += 2) {
        const i32 p0 = Shl5(pos[0]);
        const i32 p2 = Shl5(pos[1]);
        // Flat mode puts every vertex on the ground plane; otherwise the altitude is negated into
        // the second component.
        const i32 p1 = m->RenderMode == tsRM_FLAT ? 0 : (i32)(0u - (u32)Shl5(pos[2]));
        const Clip4 c = Transform(m->Combine, p0, p1, p2);
        tsTVertex& t = m->TVerts[i];
        tsVertex& s = m->SVerts[i];
        t.x = ts_lo32(c.X), t.y = ts_lo32(c.Y), t.z = ts_lo32(c.Z), t.w = ts_lo32(c.W);
        const i32 clip = ClipCode(c);
        if (clip != 0) {
            // Clipped vertices get a zero screen position; their w and iw keep earlier values.
            s.x = s.y = 0;
        } else {
            // iw is 1 / W in Q32, so (X * iw) >> 16 is X / W in Q16. For example, X = W / 2 gives
            // 0x8000, and s.x = 0x8000 * 400 + (400 << 16), which is column 600 of 800 in Q16.
            const i64 iw = ((i64)1 << 32) / c.W;
            s.w = ts_lo32(c.W);
            s.iw = ts_lo32(iw);
            const i32 ndcX = ts_lo32(ts_mul64(c.X, iw) >> 16);
            const i32 ndcY = ts_lo32(ts_mul64(c.Y, iw) >> 16);
            s.x = (i32)((u32)ndcX * (u32)m->ViewScaleX + (u32)m->ViewTransX);
            s.y = (i32)((u32)ndcY * (u32)m->ViewScaleY + (u32)m->ViewTransY);
        }
        t.clip = clip;
        clipAnd &= clip;
        t.u = s.u = tex[0];
        // The v coordinate is flipped on the 0..0xFFFF scale.
        t.v = s.v = (i32)(0xFFFFu - (u32)tex[1]);
    }
    return clipAnd == 0;
}

i32 tsDisplay_ClipCheck(const tsDisplay* m, i32 x, i32 y, i32 z, i32 clipCheck)
{
    // A zero W reports the point as outside whatever the mask.
    const Clip4 c = Transform(m->Combine, x, -(i64)z, y);
    if (c.W == 0)
        return 0;
    return (ClipCode(c) & clipCheck) == 0;
}

i32 tsDisplay_ProjectPoint(const tsDisplay* m, i32 x, i32 y, i32 z, i32* sx, i32* sy)
{
    Clip4 c = Transform(m->Combine, x, -(i64)z, y);
    // X and Y are clamped to -W..W, so a point off the screen projects onto the screen's edge.
    // Depth is not clamped.
    if (c.X < -c.W)
        c.X = -c.W;
    else if (c.X > c.W)
        c.X = c.W;
    if (c.Y < -c.W)
        c.Y = -c.W;
    else if (c.Y > c.W)
        c.Y = c.W;
    if (c.W == 0)
        return 0;
    const i64 iw = ((i64)1 << 32) / c.W;
    // Adding 0x8000 before the shift rounds to the nearest pixel.
    const i64 px = ts_add64(ts_mul64(ts_mul64(c.X, iw) >> 16, m->ViewScaleX), (i64)m->ViewTransX + 0x8000);
    const i64 py = ts_add64(ts_mul64(ts_mul64(c.Y, iw) >> 16, m->ViewScaleY), (i64)m->ViewTransY + 0x8000);
    *sx = ts_lo32(px >> 16);
    *sy = ts_lo32(py >> 16);
    return 1;
}

void tsDisplay_CalcZ(const tsDisplay* display, i32 screenY, i32 x, i32 y, i32* z)
{
    const tsMatrix& M = display->Combine;
    if (display->ViewScaleY == 0)
        return;
    // Screen row to Q16 NDC, rounded up by adding ViewScaleY - 1. For example, row 360 of 480
    // gives (7864320 + 239) / 240 = 32768, which is 0.5. The depth is then solved so that the
    // point (x, y, z) projects to that row.
    const i32 ndcY =
        (i32)(((i64)display->ViewScaleY - 1 + ((i64)screenY << 16) - display->ViewTransY) / display->ViewScaleY);
    const i64 ny = -(i64)y;
    const i64 numerator = M.m[3][1] + Q16(ny, M.m[1][1]) + Q16(x, M.m[0][1]) - Q16(ndcY, M.m[3][3]) -
                          Q16(Q16(x, ndcY), M.m[0][3]) - Q16(Q16(ny, ndcY), M.m[1][3]);
    const i64 denominator = (i64)Q16(ndcY, M.m[2][3]) - M.m[2][1];
    *z = SolveQ16(numerator, denominator);
}

void tsDisplay_CalcX(const tsDisplay* display, i32 screenX, i32* x, i32 y, i32 z)
{
    const tsMatrix& M = display->Combine;
    if (display->ViewScaleX == 0)
        return;
    // Like CalcZ, but solves the east coordinate at the given height and depth so that the point
    // projects to screenX.
    const i32 ndcX =
        (i32)(((i64)display->ViewScaleX - 1 + ((i64)screenX << 16) - display->ViewTransX) / display->ViewScaleX);
    const i64 ny = -(i64)y;
    const i64 numerator = M.m[3][0] + Q16(z, M.m[2][0]) + Q16(ny, M.m[1][0]) - Q16(ndcX, M.m[3][3]) -
                          Q16(Q16(ny, ndcX), M.m[1][3]) - Q16(Q16(z, ndcX), M.m[2][3]);
    const i64 denominator = (i64)Q16(ndcX, M.m[0][3]) - M.m[0][0];
    *x = SolveQ16(numerator, denominator);
}
