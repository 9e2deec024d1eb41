/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "encode.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>
#ifdef QUILLMOOR_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include "handles.h"
#include "quillmoor/quillmoor_request.h"

namespace qmr
{

namespace
{

/* -- PNG ------------------------------------------------------------------ */

void
put32 (std::string &out, guint32 v)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back (static_cast<char> ((v >> shift) & 0xFF));
}

/* A chunk's length, type, data and CRC. */
std::string
chunk (const char *type, const std::string &data)
{
  std::string out;
  put32 (out, static_cast<guint32> (data.size ()));
  out += type;
  out += data;
  put32 (out, static_cast<guint32> (
                crc32 (0, reinterpret_cast<const Bytef *> (out.data () + 4),
                       static_cast<uInt> (out.size () - 4))));
  return out;
}

/* The profile as an iCCP chunk, or "" when it cannot be compressed. */
std::string
icc_chunk (const std::string &profile)
{
  std::string body ("ICC profile");
  body.append (2, '\0');                       /* end of name, deflate */
  const gsize at = body.size ();
  uLongf packed = compressBound (profile.size ());
  body.resize (at + packed);
  if (compress2 (reinterpret_cast<Bytef *> (&body[at]), &packed,
                 reinterpret_cast<const Bytef *> (profile.data ()),
                 profile.size (), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  body.resize (at + packed);
  return chunk ("iCCP", body);
}

std::string
profile_of (GdkPixbuf *image)
{
  const gchar *icc = gdk_pixbuf_get_option (image, "icc-profile");
  if (! icc)
    return {};
  gsize length = 0;
  BytesPtr profile (g_base64_decode (icc, &length));
  return std::string (reinterpret_cast<const char *> (profile.get ()), length);
}

struct View
{
  gint          width, height;
  guint         bpp;
  gsize         stride;
  const guchar *pixels;
};

View
view_of (GdkPixbuf *image)
{
  return { gdk_pixbuf_get_width (image), gdk_pixbuf_get_height (image),
           static_cast<guint> (gdk_pixbuf_get_n_channels (image)),
           static_cast<gsize> (gdk_pixbuf_get_rowstride (image)),
           gdk_pixbuf_read_pixels (image) };
}

/* Filters row (prev the row above, or null for the first) into out: the
 * filter byte, then the row.  Always Up, the difference to the row above:
 * a tenth of the time of choosing among the five filters by the least sum
 * of magnitudes, and on rendered pictures as small or smaller a file,
 * since that choice does not foresee what deflate makes of a row. */
void
filter_row (const guchar *row, const guchar *prev, gsize n, guchar *out)
{
  out[0] = 2;
  ++out;
  if (! prev)
    std::memcpy (out, row, n);
  else
    for (gsize i = 0; i < n; ++i)
      out[i] = static_cast<guchar> (row[i] - prev[i]);
}

/* A run of rows compressed on its own, primed with the filtered bytes
 * before it, and ending on a byte boundary: the runs joined are one zlib
 * stream, the same bytes however many threads made them. */
struct Segment
{
  gint        first, end;       /* rows */
  std::string idat;             /* the chunk */
  uLong       adler = 1;
  uLong       length = 0;       /* filtered bytes */
  bool        ok = false;
  bool        done = false;     /* under the encoder's lock */
};

constexpr gsize segment_bytes = 1 << 19;
constexpr gsize window = 32768;

bool
deflate_zlib (const guchar *own, gsize length, gsize dict, int level,
              bool last, std::string &body)
{
  z_stream z {};
  if (deflateInit2 (&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  if (dict > 0)
    deflateSetDictionary (&z, own - dict, static_cast<uInt> (dict));
  body.assign (deflateBound (&z, length) + 16, '\0');
  z.next_in = const_cast<Bytef *> (own);
  z.avail_in = static_cast<uInt> (length);
  z.next_out = reinterpret_cast<Bytef *> (&body[0]);
  z.avail_out = static_cast<uInt> (body.size ());
  const int done = deflate (&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? done == Z_STREAM_END : done == Z_OK && z.avail_in == 0;
  body.resize (body.size () - z.avail_out);
  deflateEnd (&z);
  return ok;
}

#ifdef QUILLMOOR_HAVE_ISAL
/* ISA-L's levels 1 to 3: several times as fast as zlib's fastest, at
 * about the size of zlib's 1 to 3. */
bool
deflate_isal (const guchar *own, gsize length, gsize dict, int level,
              bool last, std::string &body)
{
  static constexpr guint32 level_buffer[] = {
    0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT
  };
  std::vector<guint8> work (level_buffer[level]);
  isal_zstream z;
  isal_deflate_init (&z);
  z.level = static_cast<guint32> (level);
  z.level_buf = work.data ();
  z.level_buf_size = level_buffer[level];
  z.gzip_flag = IGZIP_DEFLATE;
  if (dict > 0
      && isal_deflate_set_dict (&z, const_cast<guint8 *> (own - dict),
                                static_cast<guint32> (dict)) != COMP_OK)
    return false;
  /* Incompressible rows grow by a few bytes a stored block. */
  body.assign (length + length / 64 + 1024, '\0');
  z.next_in = const_cast<guint8 *> (own);
  z.avail_in = static_cast<guint32> (length);
  z.next_out = reinterpret_cast<guint8 *> (&body[0]);
  z.avail_out = static_cast<guint32> (body.size ());
  z.end_of_stream = last ? 1 : 0;
  z.flush = last ? NO_FLUSH : SYNC_FLUSH;
  /* Done when all is taken and the end or the flush is written out. */
  if (isal_deflate (&z) != COMP_OK || z.avail_in != 0
      || z.internal_state.state != (last ? ZSTATE_END : ZSTATE_NEW_HDR))
    return false;
  body.resize (body.size () - z.avail_out);
  return true;
}
#endif

/* Levels 1 to 3 by ISA-L where it is built in, the rest (0, stored
 * blocks, and 4 up, the smaller files) by zlib. */
bool
deflate_run (const guchar *own, gsize length, gsize dict, int level,
             bool last, std::string &body)
{
#ifdef QUILLMOOR_HAVE_ISAL
  if (level >= 1 && level <= 3)
    return deflate_isal (own, length, dict, level, last, body);
#endif
  return deflate_zlib (own, length, dict, level, last, body);
}

guint32
checksum (const guchar *bytes, gsize length)
{
#ifdef QUILLMOOR_HAVE_ISAL
  return isal_adler32 (1, bytes, length);
#else
  return static_cast<guint32> (adler32_z (1, bytes, length));
#endif
}

void
compress_segment (const guchar *pixels, gsize stride, gsize row_bytes,
                  int level, bool last, Segment &s)
{
  const gsize line = row_bytes + 1;
  const gint primed_rows = std::min<gint> (
    s.first, static_cast<gint> ((window + line - 1) / line));
  std::vector<guchar> data ((s.end - s.first + primed_rows) * line);
  for (gint r = s.first - primed_rows; r < s.end; ++r)
    filter_row (pixels + r * stride,
                r > 0 ? pixels + (r - 1) * stride : nullptr, row_bytes,
                data.data () + (r - s.first + primed_rows) * line);
  const gsize dict = std::min (window, primed_rows * line);
  const guchar *own = data.data () + primed_rows * line;
  s.length = (s.end - s.first) * line;
  s.adler = checksum (own, s.length);

  std::string body;
  if (deflate_run (own, s.length, dict, level, last, body))
    {
      s.idat = std::move (body);
      s.ok = true;
    }
}

bool
encode_png (GdkPixbuf *image, int level, double dpi, const ByteSink &sink,
            std::string *why)
{
  const View v = view_of (image);
  const gint width = v.width, height = v.height;
  const guint bpp = v.bpp;
  const gsize stride = v.stride, row_bytes = static_cast<gsize> (width) * bpp;
  const guchar *pixels = v.pixels;

  const gint rows_per = static_cast<gint> (
    std::max<gsize> (1, segment_bytes / (row_bytes + 1)));
  std::vector<Segment> segments;
  for (gint r = 0; r < height; r += rows_per)
    segments.push_back ({ r, std::min (height, r + rows_per), {} });

  std::string head ("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32 (ihdr, static_cast<guint32> (width));
  put32 (ihdr, static_cast<guint32> (height));
  ihdr += static_cast<char> (8);
  ihdr += static_cast<char> (bpp == 4 ? 6 : 2);
  ihdr.append (3, '\0');                     /* deflate, adaptive, no interlace */
  head += chunk ("IHDR", ihdr);
  const std::string profile = profile_of (image);
  if (! profile.empty ())
    head += icc_chunk (profile);
  if (dpi > 0)
    {
      /* pHYs counts pixels a metre. */
      const guint32 per_metre = static_cast<guint32> (dpi / 0.0254 + 0.5);
      std::string phys;
      put32 (phys, per_metre);
      put32 (phys, per_metre);
      phys.push_back ('\1');
      head += chunk ("pHYs", phys);
    }
  if (! sink (reinterpret_cast<const guchar *> (head.data ()), head.size ()))
    return false;

  /* The zlib header and check around the segments' deflate data. */
  static const char flevel[10] = { 0x01, 0x01, 0x5e, 0x5e, 0x5e,
                                   0x5e, char (0x9c), char (0xda),
                                   char (0xda), char (0xda) };
  /* Compressed on every processor, written here in order as each run is
   * ready; no worker runs further ahead than a few runs a thread, so that
   * what waits to be written stays small. */
  const gsize threads = std::min<gsize> (
    segments.size (), static_cast<gsize> (quillmoor_processors ()));
  const gsize ahead = 2 * threads;
  std::mutex lock;
  std::condition_variable changed;
  gsize next = 0, written = 0;
  bool stop = false;
  auto work = [&] {
    std::unique_lock<std::mutex> held (lock);
    for (;;)
      {
        changed.wait (held, [&] { return stop || next < written + ahead; });
        if (stop || next >= segments.size ())
          return;
        const gsize i = next++;
        held.unlock ();
        compress_segment (pixels, stride, row_bytes, level,
                          i + 1 == segments.size (), segments[i]);
        held.lock ();
        segments[i].done = true;
        changed.notify_all ();
      }
  };
  std::vector<std::thread> pool;
  for (gsize t = 0; t < threads; ++t)
    pool.emplace_back (work);
  /* Every way out stops the workers and waits for them. */
  struct Joiner
  {
    std::vector<std::thread> &pool;
    std::mutex &lock;
    std::condition_variable &changed;
    bool &stop;
    ~Joiner ()
    {
      {
        std::lock_guard<std::mutex> hold (lock);
        stop = true;
      }
      changed.notify_all ();
      for (std::thread &t : pool)
        t.join ();
    }
  } joiner { pool, lock, changed, stop };

  uLong adler = 1;
  for (gsize i = 0; i < segments.size (); ++i)
    {
      Segment &s = segments[i];
      {
        std::unique_lock<std::mutex> held (lock);
        changed.wait (held, [&] { return s.done; });
      }
      if (! s.ok)
        {
          *why = "PNG compression failed";
          return false;
        }
      adler = i == 0 ? s.adler : adler32_combine (adler, s.adler,
                                                  static_cast<z_off_t> (s.length));
      std::string data;
      if (i == 0)
        data = std::string ("\x78", 1) + flevel[level];
      data += s.idat;
      if (i + 1 == segments.size ())
        put32 (data, static_cast<guint32> (adler));
      const std::string c = chunk ("IDAT", data);
      std::string ().swap (s.idat);
      {
        std::lock_guard<std::mutex> hold (lock);
        written = i + 1;
      }
      changed.notify_all ();
      if (! sink (reinterpret_cast<const guchar *> (c.data ()), c.size ()))
        return false;
    }
  const std::string end = chunk ("IEND", {});
  return sink (reinterpret_cast<const guchar *> (end.data ()), end.size ());
}

/* -- JPEG ----------------------------------------------------------------- */

struct JpegState
{
  jpeg_compress_struct cinfo;
  jpeg_error_mgr       jerr;
  std::jmp_buf         jump;
  char                 message[JMSG_LENGTH_MAX];
};

void
jpeg_on_error (j_common_ptr cinfo)
{
  auto *st = reinterpret_cast<JpegState *> (cinfo);
  (*cinfo->err->format_message) (cinfo, st->message);
  std::longjmp (st->jump, 1);
}

bool
encode_jpeg (GdkPixbuf *image, int quality, double dpi, const ByteSink &sink,
             std::string *why)
{
  const auto [width, height, bpp, stride, pixels] = view_of (image);
  const std::string profile = profile_of (image);
  std::vector<guchar> row (static_cast<gsize> (width) * 3);

  JpegState st;
  unsigned char *out = nullptr;
  unsigned long size = 0;
  st.cinfo.err = jpeg_std_error (&st.jerr);
  st.jerr.error_exit = jpeg_on_error;
  if (setjmp (st.jump))
    {
      jpeg_destroy_compress (&st.cinfo);
      std::free (out);
      *why = std::string ("JPEG encoding failed: ") + st.message;
      return false;
    }
  jpeg_create_compress (&st.cinfo);
  jpeg_mem_dest (&st.cinfo, &out, &size);
  st.cinfo.image_width = static_cast<JDIMENSION> (width);
  st.cinfo.image_height = static_cast<JDIMENSION> (height);
  st.cinfo.input_components = 3;
  st.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults (&st.cinfo);
  jpeg_set_quality (&st.cinfo, quality, TRUE);
  if (dpi > 0)
    {
      /* JFIF's density in dots an inch; --dpi stops at 2400. */
      st.cinfo.density_unit = 1;
      st.cinfo.X_density = st.cinfo.Y_density
        = static_cast<UINT16> (dpi + 0.5);
    }
  jpeg_start_compress (&st.cinfo, TRUE);
  if (! profile.empty ())
    jpeg_write_icc_profile (&st.cinfo,
                            reinterpret_cast<const JOCTET *> (profile.data ()),
                            static_cast<unsigned int> (profile.size ()));
  while (st.cinfo.next_scanline < st.cinfo.image_height)
    {
      const guchar *src = pixels + st.cinfo.next_scanline * stride;
      JSAMPROW line = const_cast<JSAMPROW> (src);
      if (bpp == 4)
        {
          /* Over white: c a + 255 (1 - a), rounded. */
          for (gint x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
              {
                const guint a = src[4 * x + 3];
                const guint v = src[4 * x + c] * a + 255u * (255u - a);
                row[3 * x + c] = static_cast<guchar> ((v + 127) / 255);
              }
          line = row.data ();
        }
      jpeg_write_scanlines (&st.cinfo, &line, 1);
    }
  jpeg_finish_compress (&st.cinfo);
  jpeg_destroy_compress (&st.cinfo);
  const bool ok = sink (out, size);
  std::free (out);
  return ok;
}

/* -- TIFF (through GdkPixbuf's writer, which keeps alpha and profile) ----- */

struct PixbufSink
{
  const ByteSink *sink;
  bool            refused = false;
};

gboolean
pixbuf_write (const gchar *buf, gsize count, GError **error,
              gpointer data) noexcept
{
  auto &ps = *static_cast<PixbufSink *> (data);
  if ((*ps.sink) (reinterpret_cast<const guchar *> (buf), count))
    return TRUE;
  ps.refused = true;
  g_set_error_literal (error, G_FILE_ERROR, G_FILE_ERROR_IO, "write failed");
  return FALSE;
}

bool
encode_tiff (GdkPixbuf *image, double dpi, const ByteSink &sink,
             std::string *why)
{
  PixbufSink ps { &sink };
  /* Deflate: lossless and about as small as the PNG. */
  std::vector<const char *> keys { "compression" };
  std::vector<const char *> values { "8" };
  const std::string dpi_text = std::to_string (static_cast<int> (dpi + 0.5));
  if (dpi > 0)
    for (const char *key : { "x-dpi", "y-dpi" })
      {
        keys.push_back (key);
        values.push_back (dpi_text.c_str ());
      }
  if (const gchar *icc = gdk_pixbuf_get_option (image, "icc-profile"))
    {
      keys.push_back ("icc-profile");
      values.push_back (icc);
    }
  keys.push_back (nullptr);
  values.push_back (nullptr);
  GError *raw = nullptr;
  const bool ok = gdk_pixbuf_save_to_callbackv (
    image, pixbuf_write, &ps, "tiff", const_cast<char **> (keys.data ()),
    const_cast<char **> (values.data ()), &raw);
  ErrorPtr err (raw);
  if (! ok && ! ps.refused)
    *why = err ? err->message : "TIFF encoding failed";
  return ok;
}

} // namespace

namespace
{

/* The one table of OUTPUT's extensions, in the order --help names them. */
struct Extension
{
  const char *name;
  FileFormat  format;
};
constexpr Extension extensions[] = {
  { "png", FileFormat::png },
  { "jpg", FileFormat::jpeg }, { "jpeg", FileFormat::jpeg }, { "jpe", FileFormat::jpeg },
  { "tif", FileFormat::tiff }, { "tiff", FileFormat::tiff },
  { "svg", FileFormat::svg },
};

} // namespace

std::optional<FileFormat>
format_of_path (const std::string &path)
{
  /* A name's leading dot (".jpg") starts a hidden name, not an extension. */
  const auto dot = path.find_last_of ("./");
  if (dot == std::string::npos || path[dot] != '.' || dot == 0
      || path[dot - 1] == '/')
    return FileFormat::png;
  StrPtr ext (g_ascii_strdown (path.c_str () + dot + 1, -1));
  for (const Extension &e : extensions)
    if (std::strcmp (ext.get (), e.name) == 0)
      return e.format;
  return std::nullopt;
}

std::string
output_extensions ()
{
  std::string names;
  for (const Extension &e : extensions)
    names += (names.empty () ? "." : ", .") + std::string (e.name);
  return names;
}

bool
encode_image (GdkPixbuf *image, const Encoding &encoding, const ByteSink &sink,
              std::string *why)
{
  switch (encoding.format)
    {
    case FileFormat::jpeg:
      return encode_jpeg (image, encoding.quality, encoding.dpi, sink, why);
    case FileFormat::tiff:
      return encode_tiff (image, encoding.dpi, sink, why);
    case FileFormat::svg:
      /* Drawn from the pattern, not from pixels (svg.h). */
      *why = "an SVG is drawn from the pattern, not from pixels";
      return false;
    case FileFormat::png:
      break;
    }
  return encode_png (image, encoding.compression, encoding.dpi, sink, why);
}

} // namespace qmr
