/* libjpeg calls of the JPEG glue. The fatal-error exit jumps back to the
 * setjmp of the request function in this file; no C++ frame lies between. */
#include "imagery/iit_jpegcore.h"
#include "imagery/iit_jpegmem.h"

#include <setjmp.h>
#include <string.h>

/* pub must stay the first member: libjpeg holds only &pub in cinfo->err, and error_exit casts that
   pointer back to reach back. */
typedef struct ErrorMgr {
    struct jpeg_error_mgr pub;
    jmp_buf back;
} ErrorMgr;

/* Replaces libjpeg's default error exit, which ends the process. The jump makes the setjmp of the
   request function that installed this manager return 1; that function then destroys the object
   and returns 0. */
static void error_exit(j_common_ptr cinfo)
{
    ErrorMgr* e = (ErrorMgr*)cinfo->err;
    longjmp(e->back, 1);
}

/* Warnings (a truncated stream among them) are not failures; nothing is logged. */
static void output_message(j_common_ptr cinfo) { (void)cinfo; }

/* The memory source: the stream, then FF D9 for ever, so a truncated stream ends as a whole image.
 * The prefix carries its own underscore; the terrain set has none. */
#define MEM_SRC_SET(prefix)                                                                              \
    static void prefix##mem_src_init(j_decompress_ptr cinfo) { (void)cinfo; }                            \
    static void prefix##mem_src_term(j_decompress_ptr cinfo) { (void)cinfo; }                            \
    static boolean prefix##mem_src_fill(j_decompress_ptr cinfo)                                          \
    {                                                                                                    \
        JpegMemSource* s = (JpegMemSource*)cinfo->src;                                                   \
        s->eoi[0] = 0xFF;                                                                                \
        s->eoi[1] = JPEG_EOI;                                                                            \
        s->pub.next_input_byte = s->eoi;                                                                 \
        s->pub.bytes_in_buffer = 2;                                                                      \
        return TRUE;                                                                                     \
    }                                                                                                    \
    static void prefix##mem_src_skip(j_decompress_ptr cinfo, long n)                                     \
    {                                                                                                    \
        JpegMemSource* s = (JpegMemSource*)cinfo->src;                                                   \
        if (n <= 0)                                                                                      \
            return;                                                                                      \
        if ((size_t)n > s->pub.bytes_in_buffer)                                                          \
            n = (long)s->pub.bytes_in_buffer;                                                            \
        s->pub.next_input_byte += n;                                                                     \
        s->pub.bytes_in_buffer -= (size_t)n;                                                             \
    }                                                                                                    \
    static void prefix##mem_src_attach(j_decompress_ptr cinfo, JpegMemSource* s)                         \
    {                                                                                                    \
        cinfo->src = &s->pub;                                                                            \
        s->pub.next_input_byte = s->start;                                                               \
        s->pub.bytes_in_buffer = s->length;                                                              \
        s->pub.init_source = prefix##mem_src_init;                                                       \
        s->pub.fill_input_buffer = prefix##mem_src_fill;                                                 \
        s->pub.skip_input_data = prefix##mem_src_skip;                                                   \
        s->pub.resync_to_restart = jpeg_resync_to_restart;                                               \
        s->pub.term_source = prefix##mem_src_term;                                                       \
    }

/* The memory destination: a full buffer ends the compression as a failure. */
#define MEM_DEST_SET(prefix)                                                                             \
    static void prefix##mem_dest_init(j_compress_ptr cinfo) { (void)cinfo; }                             \
    static boolean prefix##mem_dest_full(j_compress_ptr cinfo)                                           \
    {                                                                                                    \
        (void)cinfo;                                                                                     \
        return FALSE;                                                                                    \
    }                                                                                                    \
    static void prefix##mem_dest_term(j_compress_ptr cinfo)                                              \
    {                                                                                                    \
        JpegMemDest* d = (JpegMemDest*)cinfo->dest;                                                      \
        d->written = d->capacity - d->pub.free_in_buffer;                                                \
    }                                                                                                    \
    static void prefix##mem_dest_attach(j_compress_ptr cinfo, JpegMemDest* d)                            \
    {                                                                                                    \
        cinfo->dest = &d->pub;                                                                           \
        d->pub.next_output_byte = d->start;                                                              \
        d->pub.free_in_buffer = d->capacity;                                                             \
        d->written = 0;                                                                                  \
        d->pub.init_destination = prefix##mem_dest_init;                                                 \
        d->pub.empty_output_buffer = prefix##mem_dest_full;                                              \
        d->pub.term_destination = prefix##mem_dest_term;                                                 \
    }

/* Three source sets are generated with identical bodies: iit_, tpg_, and unprefixed for the
   terrain. The source's fill never fails: each call re-points at the same two bytes FF D9, so
   libjpeg reading past the end keeps finding an end-of-image marker. Skip clamps to what is left:
   with 10 bytes left, a skip of 30 consumes the 10 and the next read goes to fill. */
MEM_SRC_SET(iit_)
MEM_SRC_SET(tpg_)
MEM_SRC_SET()
MEM_DEST_SET(tpg_)
MEM_DEST_SET()

void iit_jpeg_mem_src(j_decompress_ptr cinfo, JpegMemSource* src) { iit_mem_src_attach(cinfo, src); }
void tpg_jpeg_mem_src(j_decompress_ptr cinfo, JpegMemSource* src) { tpg_mem_src_attach(cinfo, src); }
/* Only two destination sets exist, tpg_ and unprefixed; every compression outside the tiled set
   uses the unprefixed one. Their full handler returns FALSE, so libjpeg suspends and
   jpeg_write_scanlines returns 0; written is set only by term_destination, which
   jpeg_finish_compress calls. */
void tpg_jpeg_to_mem_dest(j_compress_ptr cinfo, JpegMemDest* dest) { tpg_mem_dest_attach(cinfo, dest); }
/* The terrain set's plain attach functions are exported under these names, which leaves
   jpeg_mem_src and jpeg_to_mem_dest to the C++ wrappers in namespace iit_terrain. */
void iit_terrain_mem_src_attach(j_decompress_ptr cinfo, JpegMemSource* src) { mem_src_attach(cinfo, src); }
void iit_terrain_mem_dest_attach(j_compress_ptr cinfo, JpegMemDest* dest) { mem_dest_attach(cinfo, dest); }

/* Any set value other than the tiled or terrain set falls to the toolkit's source. */
static void attach_src(j_decompress_ptr cinfo, int set, JpegMemSource* s)
{
    switch (set) {
    case IIT_JPEG_SET_TPG: tpg_mem_src_attach(cinfo, s); break;
    case IIT_JPEG_SET_TERRAIN: mem_src_attach(cinfo, s); break;
    default: iit_mem_src_attach(cinfo, s); break;
    }
}

/* The checks that need only the header; 0 refuses. */
static int header_fits(const IitJpegDecodeRequest* r, const struct jpeg_decompress_struct* c)
{
    /* Widening to 64 bits keeps width x height x components from wrapping: a 60000 x 60000 RGB
       stream needs 10.8e9 bytes, beyond 32 bits. */
    const unsigned long long w = c->image_width, h = c->image_height, n = (unsigned long long)c->num_components;
    /* Components must match whatever the flags say: a greyscale stream for a job expecting 3 is
       refused. */
    if ((int)n != r->components)
        return 0;
    if ((r->flags & IIT_JPEG_SIZE_EQUAL) && ((long long)w != r->width || (long long)h != r->height))
        return 0;
    /* ROOM_STREAM measures the stream at full size. ROOM_JOB below measures the job's size and
       also refuses a job without a positive width and height. */
    if ((r->flags & IIT_JPEG_ROOM_STREAM) && w * h * n > r->outCapacity)
        return 0;
    if ((r->flags & IIT_JPEG_ROOM_JOB) &&
        (r->width <= 0 || r->height <= 0 ||
         (unsigned long long)r->width * (unsigned long long)r->height * n > r->outCapacity))
        return 0;
    return 1;
}

/* Only 1/1, 1/2, 1/4 and 1/8: the largest reduction that num / denom allows. */
static void set_scale(struct jpeg_decompress_struct* c, unsigned long num, unsigned long denom)
{
    /* Doubles d while num / denom still allows it: 1/3 gives 1/2 because 1 x 4 > 3, 3/4 gives 1/1,
       and 1/100 stops at 1/8. */
    unsigned d = 1;
    while (d < 8 && num * (d * 2) <= denom)
        d *= 2;
    c->scale_num = 1;
    c->scale_denom = d;
}

static int decode(IitJpegDecodeRequest* r, struct jpeg_decompress_struct* c, JpegMemSource* ms)
{
    /* Runs inside the frame of iit_jpeg_decode_request, which destroys the decompressor after any
       return, so no early return here needs its own cleanup. */
    jpeg_create_decompress(c);
    /* A limit of 0 or less leaves libjpeg's own max_memory_to_use. */
    if (r->memoryLimit > 0)
        c->mem->max_memory_to_use = r->memoryLimit;
    /* A file takes precedence over memory when both are set; data and size are then ignored. */
    if (r->file != NULL) {
        jpeg_stdio_src(c, r->file);
    } else {
        ms->start = r->data;
        ms->length = r->size;
        attach_src(c, r->set, ms);
    }
    r->headerStatus = jpeg_read_header(c, TRUE);
    /* Header-only requests report the stream's dimensions and return before any size check; the
       result is 1 only for JPEG_HEADER_OK. */
    if (r->flags & IIT_JPEG_HEADER_ONLY) {
        r->width = (int)c->image_width;
        r->height = (int)c->image_height;
        r->components = c->num_components;
        return r->headerStatus == JPEG_HEADER_OK;
    }
    if (!header_fits(r, c))
        return 0;
    /* The fast integer DCT. The settings below are written both ways, so the flags decide them
       rather than libjpeg's defaults. */
    c->dct_method = JDCT_IFAST;
    c->do_fancy_upsampling = (r->flags & IIT_JPEG_FANCY) ? TRUE : FALSE;
    c->do_block_smoothing = (r->flags & IIT_JPEG_SMOOTH) ? TRUE : FALSE;
    if (r->flags & IIT_JPEG_NO_DITHER)
        c->dither_mode = JDITHER_NONE;
    /* With neither scale flag, libjpeg's default of 1/1 stands. */
    if (r->flags & IIT_JPEG_SCALE_FIXED)
        set_scale(c, r->num, r->denom);
    else if (r->flags & IIT_JPEG_SCALE_TO_WIDTH)
        set_scale(c, (unsigned)r->width, c->image_width);
    /* The output size is known before the decompressor allocates for it. */
    jpeg_calc_output_dimensions(c);
    /* Capacity is checked against the output size after scaling: a 1024 x 768 RGB stream at 1/4
       needs 256 x 192 x 3 = 147456 bytes. */
    const unsigned long long ow = c->output_width, oh = c->output_height, oc = (unsigned)c->output_components;
    if (ow * oh * oc > r->outCapacity || r->out == NULL)
        return 0;
    if (!jpeg_start_decompress(c))
        return 0;
    /* Rows are packed with no padding, and each scanline goes straight into out at scanline x row
       bytes. */
    const size_t row = (size_t)(ow * oc);
    while (c->output_scanline < c->output_height) {
        JSAMPROW line = r->out + (size_t)c->output_scanline * row;
        /* Any count other than one row is a failure, and the output fields are then left
           untouched. */
        if (jpeg_read_scanlines(c, &line, 1) != 1)
            return 0;
    }
    /* The results are set only after the last row has been read. */
    r->outWidth = (int)ow;
    r->outHeight = (int)oh;
    r->outComponents = (int)oc;
    jpeg_finish_decompress(c);
    return 1;
}

int iit_jpeg_decode_request(IitJpegDecodeRequest* r)
{
    struct jpeg_decompress_struct c;
    ErrorMgr err;
    JpegMemSource ms;
    /* Zeroed, so until jpeg_create_decompress installs a memory manager, the destroy call on the
       error path finds none to release. */
    memset(&c, 0, sizeof c);
    memset(&ms, 0, sizeof ms);
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = error_exit;
    err.pub.output_message = output_message;
    /* setjmp sits here so the jump target's frame stays live through all of decode. A fatal error
       lands here with 1, and the decompressor is destroyed on both paths. */
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&c);
        return 0;
    }
    const int ok = decode(r, &c, &ms);
    jpeg_destroy_decompress(&c);
    return ok;
}

static int compress(IitJpegCompressRequest* r, struct jpeg_compress_struct* c, JpegMemDest* d)
{
    jpeg_create_compress(c);
    c->image_width = (JDIMENSION)r->width;
    c->image_height = (JDIMENSION)r->height;
    c->input_components = r->components;
    /* in_color_space must be set before jpeg_set_defaults, which reads it; 3 components mean RGB
       and 1 means greyscale. */
    c->in_color_space = r->components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(c);
    c->data_precision = 8;
    /* Optimised coding takes an extra pass over the data to build Huffman tables for this image. */
    c->optimize_coding = TRUE;
    c->dct_method = JDCT_FLOAT;
    /* Picks the stored colour space from in_color_space: YCbCr for RGB, greyscale for greyscale. */
    jpeg_default_colorspace(c);
    /* TRUE forces baseline, which limits the quantisation values to 8 bits. */
    jpeg_set_quality(c, r->quality, TRUE);
    d->start = r->out;
    d->capacity = r->outCapacity;
    if (r->set == IIT_JPEG_SET_TPG)
        tpg_mem_dest_attach(c, d);
    else
        mem_dest_attach(c, d);
    jpeg_start_compress(c, TRUE);
    const size_t row = (size_t)r->width * (size_t)r->components;
    while (c->next_scanline < c->image_height) {
        /* Input rows are packed as width x components bytes; the cast only drops const for
           libjpeg's row type. */
        JSAMPROW line = (JSAMPROW)(r->data + (size_t)c->next_scanline * row);
        if (jpeg_write_scanlines(c, &line, 1) != 1)
            return 0; /* the buffer is full */
    }
    jpeg_finish_compress(c);
    /* written was filled by term_destination during jpeg_finish_compress. */
    r->outSize = d->written;
    return 1;
}

int iit_jpeg_compress_request(IitJpegCompressRequest* r)
{
    /* Refused before any compressor object is created; only 1 or 3 components match the colour
       spaces compress chooses. */
    if (r->width <= 0 || r->height <= 0 || (r->components != 1 && r->components != 3) || r->data == NULL ||
        r->out == NULL)
        return 0;
    struct jpeg_compress_struct c;
    ErrorMgr err;
    JpegMemDest d;
    memset(&c, 0, sizeof c);
    memset(&d, 0, sizeof d);
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = error_exit;
    err.pub.output_message = output_message;
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&c);
        return 0;
    }
    const int ok = compress(r, &c, &d);
    jpeg_destroy_compress(&c);
    return ok;
}
