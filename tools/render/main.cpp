/* SPDX-License-Identifier: GPL-3.0-or-later */
/* quillmoor-render: the Quillmoor camouflage filters over image files. */
#include <csignal>
#include <cstdio>
#include <cstring>
#include <clocale>
#include <ctime>
#include <string>

#include "handles.h"
#include "image_io.h"
#include "options.h"
#include "palette_from.h"
#include "terminal_progress.h"
#include "render.h"
#if defined(QUILLMOOR_HAVE_POTRACE)
#include "svg.h"
#endif

namespace
{

// Turns the parsed command line into one run: take the input image or a grey canvas, settle
// region, palette and seed, paint, and write OUTPUT. A PNG painted whole is streamed where its
// file allows, a callback reading its rows as the painting asks for them; other input is loaded
// first and painted by region, and an SVG is drawn from the pattern alone. OUTPUT's temporary file
// is opened after the palette is settled and before the painting, and its destructor removes it on
// an early return. Errors go to stderr through report, whose status becomes the exit status.
constexpr char program[] = "quillmoor-render";

int
report (int status, const std::string &message)
{
  std::fprintf (stderr, "%s: %s\n", program, message.c_str ());
  return status;
}

/* An interrupted run leaves neither OUTPUT half written nor its temporary
 * file behind. */
void
on_signal (int sig)
{
  // The removal comes first, as raise ends the process. With the default action back, the process
  // dies of the signal itself, which its parent can see; sig is blocked while this handler runs
  // and takes effect when it returns.
  qmr::remove_pending_output ();
  std::signal (sig, SIG_DFL);
  std::raise (sig);
}

// main calls this before it opens OUTPUT, so the handlers are in place by the time there is a
// temporary file to remove.
void
install_signal_handlers ()
{
  for (int sig : { SIGINT, SIGTERM, SIGHUP })
    {
      struct sigaction action;
      std::memset (&action, 0, sizeof action);
      action.sa_handler = on_signal;
      sigemptyset (&action.sa_mask);
      sigaction (sig, &action, nullptr);
    }
}

/* Renders the region of image in place.  The pipeline wants the region's
 * pixels packed; a pixbuf's rows may be padded, and a region is a part of
 * them, so only a whole unpadded image is painted where it lies. */
bool
render_region (const qmr::Settings &settings, guint seed, bool tile,
               GdkPixbuf *image, const qmr::Region &r)
{
  const guint bpp = static_cast<guint> (gdk_pixbuf_get_n_channels (image));
  const gsize stride = static_cast<gsize> (gdk_pixbuf_get_rowstride (image));
  const gsize row_bytes = static_cast<gsize> (r.width) * bpp;
  guchar *pixels = gdk_pixbuf_get_pixels (image);

  if (r.x == 0 && r.y == 0 && r.width == gdk_pixbuf_get_width (image)
      && r.height == gdk_pixbuf_get_height (image) && stride == row_bytes)
    return qmr::render_pattern (settings, seed, tile, pixels, bpp, r.width,
                                r.height, qmr::progress_update);

  // g_try_malloc_n gives null when memory is short or the product overflows, where g_malloc would
  // end the program; main then reports the size that failed.
  qmr::BytesPtr packed (static_cast<guchar *> (
    g_try_malloc_n (static_cast<gsize> (r.height), row_bytes)));
  if (! packed)
    return false;
  quillmoor_prefer_huge_pages (packed.get (),
                               static_cast<gsize> (r.height) * row_bytes);
  // With a stride of 400 and RGB pixels, a region at 10,2 starts 2 * 400 + 10 * 3 = 830 bytes in.
  guchar *first = pixels + static_cast<gsize> (r.y) * stride
                  + static_cast<gsize> (r.x) * bpp;
  for (gint row = 0; row < r.height; ++row)
    std::memcpy (packed.get () + row * row_bytes, first + row * stride,
                 row_bytes);
  // On failure image is left as it was, since only the packed copy has been painted.
  if (! qmr::render_pattern (settings, seed, tile, packed.get (), bpp, r.width,
                             r.height, qmr::progress_update))
    return false;
  for (gint row = 0; row < r.height; ++row)
    std::memcpy (first + row * stride, packed.get () + row * row_bytes,
                 row_bytes);
  return true;
}

/* Renders the whole of a PNG read as the pattern is painted.  A read
 * that fails stops the painting and leaves *unread saying why. */
bool
render_streamed (const qmr::Settings &settings, guint seed, bool tile,
                 qmr::StreamedPng &input, std::string *unread)
{
  qmr::PngReader &reader = input.reader ();
  const guint bpp = static_cast<guint> (reader.channels ());
  // The pattern is painted in the reader's own buffer, and finish later hands that image over for
  // encoding. Without a buffer main reports a lack of memory.
  guchar *pixels = reader.pixels ();
  if (! pixels)
    return false;
  gint stop = 0;
  // Brings in count rows from first on: with first 64 and count 32 the reader is asked to read up
  // to row 96. Once a read has failed, unread is no longer empty and later calls leave the reader
  // alone.
  const qmr::RowReader read = [&] (gint first, gint count, guchar *rows) {
    if (unread->empty () && reader.read_to (first + count, unread))
      return;
    /* The rest is never shown; it is only not left undefined. */
    std::memset (rows, 0, static_cast<gsize> (count) * reader.width () * bpp);
    g_atomic_int_set (&stop, 1);
  };
  return qmr::render_pattern (settings, seed, tile, pixels, bpp, reader.width (),
                              reader.height (), qmr::progress_update, read, &stop);
}

#if defined(QUILLMOOR_HAVE_POTRACE)
/* Sizes on paper for an SVG: those of a canvas given so, else the pixels at
 * --dpi when one is given, else none (the drawing in pixels). */
qmr::PaperSize
paper_of (const qmr::Options &options, const qmr::Region &region)
{
  // g_ascii_formatd writes a decimal point whatever the locale, as a length in an SVG needs.
  auto length = [] (double v, const char *unit) {
    gchar buf[G_ASCII_DTOSTR_BUF_SIZE];
    return std::string (g_ascii_formatd (buf, sizeof buf, "%.6g", v)) + unit;
  };
  if (options.paper.unit)
    return { length (options.paper.width, options.paper.unit),
             length (options.paper.height, options.paper.unit) };
  // 600 pixels at 300 dpi become "2in".
  if (options.encoding.dpi > 0)
    return { length (region.width / options.encoding.dpi, "in"),
             length (region.height / options.encoding.dpi, "in") };
  return {};
}

/* The flat pattern of the region as an SVG: no pixels are read or shaded. */
int
draw_svg (const qmr::Options &options, guint seed, const qmr::Region &region,
          qmr::OutputFile *output)
{
  qmr::progress_begin (options.settings.filter ().name, ! options.quiet);
  std::vector<guint8> indices;
  Quillmoor_Color palette[4];
  const bool painted = qmr::paint_indices (options.settings, seed, options.tile,
                                           region.width, region.height,
                                           qmr::progress_update, &indices,
                                           palette);
  qmr::progress_end ();
  std::string svg, error;
  if (! painted
      || ! qmr::svg_of_pattern (indices.data (), region.width, region.height,
                                palette, paper_of (options, region),
                                options.settings.pixel > 1, &svg))
    return report (qmr::exit_failure,
                   "not enough memory to draw " + std::to_string (region.width)
                     + "x" + std::to_string (region.height) + " pixels");
  if (! output->commit_bytes (svg, &error))
    return report (qmr::exit_failure, error);
  return qmr::exit_ok;
}
#endif

} // namespace

int
main (int argc, char **argv)
{
  // Takes the user's locale for system messages. Options are not affected by a decimal comma, as
  // options.cpp reads fractions with g_ascii_strtod.
  std::setlocale (LC_ALL, "");

  qmr::Options options;
  const qmr::ParseResult parsed = qmr::parse_options (argc, argv, &options);
  if (parsed.status != qmr::exit_ok)
    return report (parsed.status, parsed.message);
  if (options.show_version)
    {
      std::printf ("%s %s\n", program, QUILLMOOR_VERSION);
      return qmr::exit_ok;
    }

  install_signal_handlers ();

  std::string error;
  qmr::PixbufPtr image;
  /* A whole PNG is read as the pattern is painted, unless its own pixels
   * choose the palette. */
  qmr::StreamedPng streamed;
  const bool svg = options.encoding.format == qmr::FileFormat::svg;
  // open stands last, so that the file is opened only when the other conditions allow streaming. A
  // false with error still empty is no failure: load_image then reads the input, or a canvas takes
  // its place.
  const bool streaming = ! options.has_canvas && ! options.has_region && ! svg
                         && options.palette_from != qmr::palette_from_input
                         && streamed.open (options.input, options.max_pixels,
                                           &error);
  if (! error.empty ())
    return report (qmr::exit_failure, error);
  if (options.has_canvas)
    {
      image = qmr::grey_canvas (options.canvas_width, options.canvas_height);
      if (! image)
        return report (qmr::exit_failure, "not enough memory for the canvas");
    }
  else if (! streaming)
    {
      image = qmr::load_image (options.input, options.max_pixels, &error);
      if (! image)
        return report (qmr::exit_failure, error);
    }

  // image is still null while streaming, so the size comes from the header that open has read.
  const gint width = streaming ? streamed.reader ().width ()
                               : gdk_pixbuf_get_width (image.get ());
  const gint height = streaming ? streamed.reader ().height ()
                                : gdk_pixbuf_get_height (image.get ());
  qmr::Region region { 0, 0, width, height };
  if (options.has_region)
    {
      error = qmr::check_region (options.region, width, height);
      if (! error.empty ())
        return report (qmr::exit_usage, error);
      region = options.region;
    }

  if (! options.palette_from.empty ())
    {
      // With own set, image is loaded: "input" rules out streaming above, and parse_options
      // refuses it together with --canvas.
      const bool own = options.palette_from == qmr::palette_from_input;
      qmr::PixbufPtr other;
      if (! own)
        {
          other = qmr::load_image (options.palette_from, options.max_pixels,
                                   &error);
          if (! other)
            return report (qmr::exit_failure, "--palette-from: " + error);
        }
      /* Around the region: the camouflage is to match what it lies in,
       * not what it covers. */
      Quillmoor_Color palette[4];
      if (! qmr::palette_of_image (own ? image.get () : other.get (),
                                   own && options.has_region ? &region
                                                             : nullptr,
                                   palette))
        return report (qmr::exit_failure,
                       "--palette-from: " + (own ? options.input
                                                 : options.palette_from)
                         + " has no opaque pixel to take colours from");
      Quillmoor_Color *colors = options.settings.values.palette.colors;
      // Colours given as options win over those found in the image. palette takes the given ones
      // in turn, so that the line told below names the palette in use, ready to be repeated.
      for (int i = 0; i < qm::palette_groups; ++i)
        if (! options.color_given[i])
          colors[i] = palette[i];
        else
          palette[i] = colors[i];
      if (! options.quiet)
        std::fprintf (stderr, "%s: palette %s\n", program,
                      qmr::palette_options (palette).c_str ());
    }

  qmr::OutputFile output;
  if (! output.open (options.output, &error))
    return report (qmr::exit_failure, error);

  /* What the plug-ins seed with; told, so that the render can be repeated. */
  const guint seed = options.has_seed ? options.seed
                                      : static_cast<guint> (std::time (nullptr));
  if (! options.has_seed && ! options.quiet)
    std::fprintf (stderr, "%s: seed %u\n", program, seed);

  const char *label = options.settings.filter ().name;
#if defined(QUILLMOOR_HAVE_POTRACE)
  if (svg)
    return draw_svg (options, seed, region, &output);
#endif
  qmr::progress_begin (label, ! options.quiet);
  std::string unread;
  const bool rendered = streaming ? render_streamed (options.settings, seed, options.tile,
                                                     streamed, &unread)
                                  : render_region (options.settings, seed, options.tile,
                                                   image.get (), region);
  qmr::progress_end ();
  // Looked at before rendered: a failed read also stops the painting, and would otherwise be told
  // as a lack of memory.
  if (! unread.empty ())
    return report (qmr::exit_failure, streamed.failure (unread));
  if (! rendered)
    return report (qmr::exit_failure,
                   "not enough memory to render " + std::to_string (region.width)
                     + "x" + std::to_string (region.height) + " pixels");
  // The file may be damaged after its last row, so finish has to succeed before OUTPUT is
  // replaced. It also supplies the pixbuf, as image has been null until now.
  if (streaming && ! (image = streamed.finish (&error)))
    return report (qmr::exit_failure, error);

  // The input has been read by now, so OUTPUT may name the same file.
  if (! output.commit (image.get (), options.encoding, &error))
    return report (qmr::exit_failure, error);
  return qmr::exit_ok;
}
