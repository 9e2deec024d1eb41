/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "decode.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

/* libpng and libjpeg report errors by a long jump out of the library.  The
 * functions that set the jump point below keep everything the jump must
 * find intact in a state record owned by their caller, and no C++ object
 * lives in the frames a jump leaves. */

/* A progressive JPEG's coefficients, 128 bytes a block, which libjpeg
 * takes for the whole image as decoding starts (and which AddressSanitizer
 * shadows at once): here each array takes its rows as the decoder first
 * reaches them, doubling, zeroed, so that a file cut short costs what its
 * data filled.  The memory manager's methods are the library's own hooks;
 * the type is the one its header leaves to the memory manager. */
struct jvirt_barray_control
{
  JBLOCKROW            *rows = nullptr;     /* numrows, the first ready set */
  JDIMENSION            numrows = 0, blocksperrow = 0, maxaccess = 0;
  JDIMENSION            ready = 0;
  JBLOCKROW             chunks[40] = {};     /* doubling: never more */
  int                   n_chunks = 0;
  jvirt_barray_control *next = nullptr;
};

namespace qmr
{

namespace
{

/* Rows above this many bytes in all are taken as the decoder reaches them,
 * doubling, so that a file whose data stops early costs what it filled. */
constexpr gsize first_chunk_bytes = gsize (1) << 20;

class Rows
{
public:
  Rows () = default;
  Rows (const Rows &) = delete;
  Rows &operator= (const Rows &) = delete;
  ~Rows () { g_free (data_); }

  void
  start (gsize row_bytes, gint height)
  {
    row_bytes_ = row_bytes;
    height_ = static_cast<gsize> (height);
  }

  /* Row y, with memory for rows 0 to y; null when out of memory. */
  guchar *
  row (gint y)
  {
    const gsize wanted = static_cast<gsize> (y) + 1;
    if (wanted > capacity_)
      {
        gsize rows = MAX (capacity_ * 2, first_chunk_bytes / row_bytes_);
        rows = CLAMP (rows, wanted, height_);
        auto *grown = static_cast<guchar *> (g_try_realloc_n (data_, rows,
                                                             row_bytes_));
        if (! grown)
          return nullptr;
        data_ = grown;
        capacity_ = rows;
      }
    return data_ + static_cast<gsize> (y) * row_bytes_;
  }

  /* The finished image; the rows' memory goes with it. */
  BytesPtr
  release ()
  {
    BytesPtr out (data_);
    data_ = nullptr;
    capacity_ = 0;
    return out;
  }

private:
  guchar *data_ = nullptr;
  gsize   capacity_ = 0;
  gsize   row_bytes_ = 1;
  gsize   height_ = 0;
};

/* "" when a width x height image may be decoded. */
std::string
check_size (guint64 width, guint64 height, gint64 max_pixels)
{
  const guint64 pixels = width * height;
  gchar *text = nullptr;
  if (width == 0 || height == 0)
    text = g_strdup_printf ("the image declares %" G_GUINT64_FORMAT "x%"
                            G_GUINT64_FORMAT " pixels", width, height);
  else if (width > max_image_side || height > max_image_side)
    text = g_strdup_printf ("the image is %" G_GUINT64_FORMAT "x%"
                            G_GUINT64_FORMAT " pixels; at most %d pixels a "
                            "side can be painted", width, height,
                            max_image_side);
  else if (pixels > static_cast<guint64> (max_pixels))
    text = g_strdup_printf ("the image is %" G_GUINT64_FORMAT "x%"
                            G_GUINT64_FORMAT " = %" G_GUINT64_FORMAT
                            " pixels, more than --max-pixels allows (%"
                            G_GINT64_FORMAT ")", width, height, pixels,
                            max_pixels);
  StrPtr owned (text);
  return owned ? owned.get () : "";
}

std::string
out_of_memory (gint width, gint height)
{
  return "not enough memory for a " + std::to_string (width) + "x"
         + std::to_string (height) + " image";
}

// -- PNG --------------------------------------------------------------------

} // namespace

struct PngState
{
  FILE       *in = nullptr;
  gint64      max_pixels = 0;
  png_structp png = nullptr;
  png_infop   info = nullptr;
  Rows        rows;
  Decoded    *out = nullptr;         /* null: check the data, keep nothing */
  gint        width = 0, height = 0, channels = 0;
  int         passes = 1;
  std::string error;
};

namespace
{

void
png_on_error (png_structp png, png_const_charp message)
{
  auto *st = static_cast<PngState *> (png_get_error_ptr (png));
  if (st->error.empty ())
    st->error = std::string ("damaged PNG data (") + message + ")";
  png_longjmp (png, 1);
}

/* Warnings concern chunks the render does not use. */
void
png_on_warning (png_structp, png_const_charp)
{
}

void
png_on_read (png_structp png, png_bytep data, png_size_t length)
{
  auto *st = static_cast<PngState *> (png_get_io_ptr (png));
  if (std::fread (data, 1, length, st->in) == length)
    return;
  if (std::ferror (st->in))
    png_error (png, g_strerror (errno));
  png_error (png, "the file ends before the image does");
}

/* Reads the header and sets the reading up: 8-bit RGB or RGBA rows of a
 * size within the limits.  Each phase fails with st->error set by a jump
 * or by a check. */
bool
png_begin (PngState *st)
{
  png_structp png = st->png;
  png_infop info = st->info;
  if (setjmp (png_jmpbuf (png)))
    return false;

  png_set_read_fn (png, st, png_on_read);
  /* The size check below speaks, not libpng's own limit. */
  png_set_user_limits (png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  /* Chunks the tool has no use for are passed over as they are read:
   * libpng would first allocate whatever length a text chunk declares. */
  static const png_byte unused[] =
    "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0tIME\0bKGD\0hIST\0pHYs\0oFFs\0pCAL\0sCAL\0sBIT";
  png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, unused,
                               (int) (sizeof unused / 5));
  png_read_info (png, info);

  png_uint_32 width, height;
  int depth, color_type, interlace;
  png_get_IHDR (png, info, &width, &height, &depth, &color_type, &interlace,
                nullptr, nullptr);
  st->error = check_size (width, height, st->max_pixels);
  if (! st->error.empty ())
    return false;

  /* 8-bit RGB or RGBA whatever the file holds: palettes and low bit
   * depths expanded, transparency keys as alpha, grey copied to the three
   * channels, and 16 bits rounded to the nearest of 8 as GIMP brings a
   * 16-bit image to the 8 bits a filter sees (libpng's scaling gives
   * babl's round (v * 255 / 65535) for every value). */
  if (color_type == PNG_COLOR_TYPE_PALETTE || depth < 8
      || png_get_valid (png, info, PNG_INFO_tRNS))
    png_set_expand (png);
  if (depth == 16)
    png_set_scale_16 (png);
  if (! (color_type & PNG_COLOR_MASK_COLOR))
    png_set_gray_to_rgb (png);
  st->passes = png_set_interlace_handling (png);
  png_read_update_info (png, info);

  st->channels = png_get_channels (png, info);
  const gsize row_bytes = png_get_rowbytes (png, info);
  if (png_get_bit_depth (png, info) != 8
      || (st->channels != 3 && st->channels != 4)
      || row_bytes != static_cast<gsize> (width) * st->channels)
    {
      st->error = "unsupported PNG pixel layout";
      return false;
    }
  st->width = static_cast<gint> (width);
  st->height = static_cast<gint> (height);
  /* A check keeps one row, which every row is decoded into. */
  st->rows.start (row_bytes, st->out ? st->height : 1);
  return true;
}

/* Decodes rows first to end - 1 of the pass under way. */
bool
png_rows (PngState *st, gint first, gint end)
{
  if (setjmp (png_jmpbuf (st->png)))
    return false;
  for (gint y = first; y < end; ++y)
    {
      guchar *row = st->rows.row (st->out ? y : 0);
      if (! row)
        {
          st->error = out_of_memory (st->width, st->height);
          return false;
        }
      png_read_row (st->png, row, nullptr);
    }
  return true;
}

/* After the last row: the rest of the file read, and its profile kept. */
bool
png_end (PngState *st)
{
  if (setjmp (png_jmpbuf (st->png)))
    return false;
  png_read_end (st->png, nullptr);
  if (! st->out)
    return true;

  png_charp name;
  int compression;
  png_bytep profile;
  png_uint_32 profile_length;
  if (png_get_iCCP (st->png, st->info, &name, &compression, &profile,
                    &profile_length))
    st->out->icc_profile.assign (reinterpret_cast<const char *> (profile),
                                 profile_length);
  st->out->width = st->width;
  st->out->height = st->height;
  st->out->channels = st->channels;
  return true;
}

bool
run_png (PngState *st)
{
  if (! png_begin (st))
    return false;
  /* A check is for an interlaced image's data; other rows take their
   * memory as they are decoded. */
  if (! st->out && st->passes == 1)
    return true;
  /* An interlaced image revisits every row in each pass. */
  if (st->passes > 1 && ! st->rows.row (st->out ? st->height - 1 : 0))
    {
      st->error = out_of_memory (st->width, st->height);
      return false;
    }
  for (int pass = 0; pass < st->passes; ++pass)
    if (! png_rows (st, 0, st->height))
      return false;
  return png_end (st);
}

/* The read structures, or false with *error set. */
bool
png_create (PngState *st, std::string *error)
{
  st->png = png_create_read_struct (PNG_LIBPNG_VER_STRING, st, png_on_error,
                                    png_on_warning);
  if (st->png)
    st->info = png_create_info_struct (st->png);
  if (st->info)
    return true;
  png_destroy_read_struct (&st->png, nullptr, nullptr);
  *error = "not enough memory to read a PNG file";
  return false;
}

/* One pass of libpng over the file; out null for a check alone. */
bool
read_png (FILE *in, gint64 max_pixels, Decoded *out, std::string *error)
{
  PngState st;
  st.in = in;
  st.max_pixels = max_pixels;
  st.out = out;
  if (! png_create (&st, error))
    return false;
  const bool ok = run_png (&st);
  png_destroy_read_struct (&st.png, &st.info, nullptr);
  if (! ok)
    {
      *error = st.error;
      return false;
    }
  if (out)
    out->pixels = st.rows.release ();
  return true;
}

bool
decode_png (FILE *in, gint64 max_pixels, Decoded *out, std::string *error)
{
  /* An interlaced image needs all its rows before its last pass, so its
   * data is first checked whole through one row.  Whether it is, libpng
   * reads from the header, wherever that lies among the chunks. */
  if (! read_png (in, max_pixels, nullptr, error)
      || std::fseek (in, 0, SEEK_SET) != 0)
    {
      if (error->empty ())
        *error = g_strerror (errno);
      return false;
    }
  return read_png (in, max_pixels, out, error);
}

// -- JPEG -------------------------------------------------------------------

/* Every scan of a progressive JPEG is a pass over its components, and a
 * scan of nothing but end-of-band runs takes a few bytes: a file of the
 * thousands of scans the format allows costs thousands of passes over the
 * image.  libjpeg's progression writes 6 to 10 scans and cjpeg takes
 * scripts of at most 100; past 100 the file is refused (libjpeg-turbo's
 * advice against such files is a limit on scans). */
constexpr int max_jpeg_scans = 100;

struct JpegState
{
  jpeg_decompress_struct cinfo {};
  jpeg_error_mgr         jerr {};
  jpeg_progress_mgr      progress {};
  jvirt_barray_control  *arrays = nullptr;  /* freed after the decompressor */
  std::jmp_buf           jump;
  FILE                  *in = nullptr;
  gint64                 max_pixels = 0;
  Rows                   rows;
  BytesPtr               cmyk_row;
  Decoded               *out = nullptr;
  std::string            error;
};

void
jpeg_on_error (j_common_ptr cinfo)
{
  auto *st = static_cast<JpegState *> (cinfo->client_data);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message) (cinfo, text);
  if (st->error.empty ())
    st->error = std::string ("damaged JPEG data (") + text + ")";
  std::longjmp (st->jump, 1);
}

/* A warning means damaged data (a file cut short, a corrupt scan) that
 * libjpeg would paper over with grey: as fatal as an error.  Trace
 * messages (level 1 and up) are dropped. */
void
jpeg_on_message (j_common_ptr cinfo, int level)
{
  if (level < 0)
    jpeg_on_error (cinfo);
}

[[noreturn]] void
no_memory_for_blocks (j_common_ptr cinfo)
{
  auto *st = static_cast<JpegState *> (cinfo->client_data);
  st->error = out_of_memory (static_cast<gint> (st->cinfo.image_width),
                             static_cast<gint> (st->cinfo.image_height));
  std::longjmp (st->jump, 1);
}

jvirt_barray_ptr
request_blocks (j_common_ptr cinfo, int pool_id, boolean, JDIMENSION
                blocksperrow, JDIMENSION numrows, JDIMENSION maxaccess)
{
  auto *st = static_cast<JpegState *> (cinfo->client_data);
  if (pool_id != JPOOL_IMAGE)
    ERREXIT1 (cinfo, JERR_BAD_POOL_ID, pool_id);
  auto *array = g_try_new0 (jvirt_barray_control, 1);
  if (! array)
    no_memory_for_blocks (cinfo);
  array->next = st->arrays;
  st->arrays = array;
  array->rows = g_try_new0 (JBLOCKROW, MAX (numrows, 1));
  if (! array->rows)
    no_memory_for_blocks (cinfo);
  array->numrows = numrows;
  array->blocksperrow = blocksperrow;
  array->maxaccess = maxaccess;
  return array;
}

JBLOCKARRAY
access_blocks (j_common_ptr cinfo, jvirt_barray_ptr array,
               JDIMENSION start_row, JDIMENSION num_rows, boolean)
{
  const JDIMENSION end = start_row + num_rows;
  if (end > array->numrows || end < start_row || num_rows > array->maxaccess)
    ERREXIT (cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (end > array->ready)
    {
      const gsize row_bytes = static_cast<gsize> (array->blocksperrow)
                              * sizeof (JBLOCK);
      gsize want = MAX (static_cast<gsize> (array->ready) * 2,
                        first_chunk_bytes / MAX (row_bytes, 1));
      want = CLAMP (want, end, array->numrows);
      const gsize rows = want - array->ready;
      auto *chunk = static_cast<JBLOCKROW> (
        g_try_malloc0_n (rows, MAX (row_bytes, 1)));
      if (! chunk || array->n_chunks == G_N_ELEMENTS (array->chunks))
        {
          g_free (chunk);
          no_memory_for_blocks (cinfo);
        }
      array->chunks[array->n_chunks++] = chunk;
      for (gsize i = 0; i < rows; ++i)
        array->rows[array->ready + i] = chunk + i * array->blocksperrow;
      array->ready = static_cast<JDIMENSION> (want);
    }
  return array->rows + start_row;
}

void
free_blocks (jvirt_barray_control *array)
{
  while (array)
    {
      jvirt_barray_control *next = array->next;
      for (int i = 0; i < array->n_chunks; ++i)
        g_free (array->chunks[i]);
      g_free (array->rows);
      g_free (array);
      array = next;
    }
}

/* Called as each scan starts and after each row of blocks it decodes. */
void
jpeg_on_progress (j_common_ptr cinfo)
{
  auto *st = static_cast<JpegState *> (cinfo->client_data);
  if (st->cinfo.input_scan_number <= max_jpeg_scans)
    return;
  st->error = "the JPEG file has more than " + std::to_string (max_jpeg_scans)
              + " scans, more than an image needs; it is refused since"
                " each scan costs a pass over the whole image";
  std::longjmp (st->jump, 1);
}

/* Inverted CMYK, as Adobe's and most other writers store it. */
void
cmyk_to_rgb (const guchar *cmyk, guchar *rgb, gint width)
{
  for (gint x = 0; x < width; ++x, cmyk += 4, rgb += 3)
    {
      const guint k = cmyk[3];
      rgb[0] = static_cast<guchar> (cmyk[0] * k / 255);
      rgb[1] = static_cast<guchar> (cmyk[1] * k / 255);
      rgb[2] = static_cast<guchar> (cmyk[2] * k / 255);
    }
}

bool
run_jpeg (JpegState *st)
{
  j_decompress_ptr cinfo = &st->cinfo;
  if (setjmp (st->jump))
    return false;

  jpeg_create_decompress (cinfo);   /* which clears all but err and client_data */
  st->progress.progress_monitor = jpeg_on_progress;
  cinfo->progress = &st->progress;
  cinfo->mem->request_virt_barray = request_blocks;
  cinfo->mem->access_virt_barray = access_blocks;
  jpeg_stdio_src (cinfo, st->in);
  jpeg_save_markers (cinfo, JPEG_APP0 + 2, 0xFFFF);   /* the ICC profile */
  jpeg_read_header (cinfo, TRUE);
  st->error = check_size (cinfo->image_width, cinfo->image_height,
                          st->max_pixels);
  if (! st->error.empty ())
    return false;

  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK
                    || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  /* GIMP's JPEG loader decodes with the floating-point inverse DCT; the
   * library's other defaults (fancy upsampling, block smoothing) are its
   * too, so the render shades the pixels the plug-in sees. */
  cinfo->dct_method = JDCT_FLOAT;
  jpeg_start_decompress (cinfo);
  const gint width = static_cast<gint> (cinfo->output_width);
  const gint height = static_cast<gint> (cinfo->output_height);
  if (cinfo->output_components != (cmyk ? 4 : 3))
    {
      st->error = "unsupported JPEG colour space";
      return false;
    }

  JOCTET *profile = nullptr;
  unsigned int profile_length = 0;
  if (jpeg_read_icc_profile (cinfo, &profile, &profile_length))
    {
      st->out->icc_profile.assign (reinterpret_cast<const char *> (profile),
                                   profile_length);
      std::free (profile);
    }

  st->rows.start (static_cast<gsize> (width) * 3, height);
  if (cmyk)
    {
      st->cmyk_row.reset (static_cast<guchar *> (
        g_try_malloc_n (static_cast<gsize> (width), 4)));
      if (! st->cmyk_row)
        {
          st->error = out_of_memory (width, height);
          return false;
        }
    }
  for (gint y = 0; y < height; ++y)
    {
      guchar *row = st->rows.row (y);
      if (! row)
        {
          st->error = out_of_memory (width, height);
          return false;
        }
      JSAMPROW target = cmyk ? st->cmyk_row.get () : row;
      if (jpeg_read_scanlines (cinfo, &target, 1) != 1)
        {
          st->error = "damaged JPEG data (no more rows)";
          return false;
        }
      if (cmyk)
        cmyk_to_rgb (target, row, width);
    }
  jpeg_finish_decompress (cinfo);

  st->out->width = width;
  st->out->height = height;
  st->out->channels = 3;
  return true;
}

bool
decode_jpeg (FILE *in, gint64 max_pixels, Decoded *out, std::string *error)
{
  JpegState st;
  st.in = in;
  st.max_pixels = max_pixels;
  st.out = out;
  st.cinfo.err = jpeg_std_error (&st.jerr);
  st.jerr.error_exit = jpeg_on_error;
  st.jerr.emit_message = jpeg_on_message;
  st.cinfo.client_data = &st;
  const bool ok = run_jpeg (&st);
  jpeg_destroy_decompress (&st.cinfo);
  free_blocks (st.arrays);
  if (! ok)
    {
      *error = st.error;
      return false;
    }
  out->pixels = st.rows.release ();
  return true;
}

} // namespace

PngReader::PngReader () : st_ (new PngState ()) {}

PngReader::~PngReader ()
{
  png_destroy_read_struct (&st_->png, &st_->info, nullptr);
}

bool
PngReader::open (FILE *in, gint64 max_pixels, std::string *error)
{
  st_->in = in;
  st_->max_pixels = max_pixels;
  st_->out = &image_;
  if (! png_create (st_.get (), error))
    return false;
  if (! png_begin (st_.get ()))
    {
      *error = st_->error;
      return false;
    }
  if (st_->passes > 1)
    {
      error->clear ();
      return false;
    }
  return true;
}

gint PngReader::width () const { return st_->width; }
gint PngReader::height () const { return st_->height; }
gint PngReader::channels () const { return st_->channels; }

guchar *
PngReader::pixels ()
{
  guchar *last = st_->rows.row (st_->height - 1);
  return last ? last - static_cast<gsize> (st_->height - 1) * st_->width
                         * st_->channels
              : nullptr;
}

bool
PngReader::read_to (gint end, std::string *error)
{
  if (! png_rows (st_.get (), next_, end))
    {
      *error = st_->error.empty () ? "damaged PNG data" : st_->error;
      return false;
    }
  next_ = end;
  return true;
}

bool
PngReader::finish (Decoded *out, std::string *error)
{
  if (! png_end (st_.get ()))
    {
      *error = st_->error.empty () ? "damaged PNG data" : st_->error;
      return false;
    }
  image_.pixels = st_->rows.release ();
  *out = std::move (image_);
  return true;
}

Format
sniff_format (const guchar *head, gsize length)
{
  static const guchar png_signature[8] = { 0x89, 'P', 'N', 'G',
                                           '\r', '\n', 0x1A, '\n' };
  if (length >= sizeof png_signature
      && std::memcmp (head, png_signature, sizeof png_signature) == 0)
    return Format::png;
  if (length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
    return Format::jpeg;
  return Format::none;
}

bool
decode_image (FILE *in, gint64 max_pixels, Decoded *out, std::string *error)
{
  guchar head[8];
  const gsize got = std::fread (head, 1, sizeof head, in);
  if (std::ferror (in))
    {
      *error = g_strerror (errno);
      return false;
    }
  const Format format = sniff_format (head, got);
  if (format == Format::none)
    {
      *error = "not a PNG or JPEG image";
      return false;
    }
  if (std::fseek (in, 0, SEEK_SET) != 0)
    {
      *error = g_strerror (errno);
      return false;
    }
  *out = Decoded ();
  return format == Format::png ? decode_png (in, max_pixels, out, error)
                               : decode_jpeg (in, max_pixels, out, error);
}

} // namespace qmr
