#include "image_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

namespace qmr
{

namespace
{

/* The temporary file of a save in progress, for the signal handler. */
char                  pending_path[4096];
volatile sig_atomic_t pending = 0;

std::string
system_error (const std::string &what, int err)
{
  return what + ": " + g_strerror (err);
}

std::string
format_name (const std::string &path)
{
  GdkPixbufFormat *format = gdk_pixbuf_get_file_info (path.c_str (), nullptr,
                                                      nullptr);
  if (! format)
    return {};
  StrPtr name (gdk_pixbuf_format_get_name (format));
  return name ? name.get () : "";
}

struct Sink
{
  int fd;
  int err = 0;
};

gboolean
write_all (const gchar *buf, gsize count, GError **error, gpointer data) noexcept
{
  auto &sink = *static_cast<Sink *> (data);
  while (count > 0)
    {
      const ssize_t n = write (sink.fd, buf, count);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          sink.err = n < 0 ? errno : EIO;
          g_set_error_literal (error, G_FILE_ERROR,
                               g_file_error_from_errno (sink.err),
                               g_strerror (sink.err));
          return FALSE;
        }
      buf += n;
      count -= static_cast<gsize> (n);
    }
  return TRUE;
}

} // namespace

PixbufPtr
load_image (const std::string &path, std::string *error)
{
  /* Say why a file cannot be opened before asking what it holds. */
  const int fd = g_open (path.c_str (), O_RDONLY, 0);
  if (fd < 0)
    {
      *error = system_error (path, errno);
      return nullptr;
    }
  g_close (fd, nullptr);

  const std::string format = format_name (path);
  if (format != "png" && format != "jpeg")
    {
      *error = path + ": not a PNG or JPEG image";
      if (! format.empty ())
        *error += " (" + format + ")";
      return nullptr;
    }

  GError *raw = nullptr;
  PixbufPtr image (gdk_pixbuf_new_from_file (path.c_str (), &raw));
  ErrorPtr err (raw);
  if (! image)
    {
      *error = path + ": " + (err ? err->message : "cannot be read");
      return nullptr;
    }

  const int channels = gdk_pixbuf_get_n_channels (image.get ());
  if (gdk_pixbuf_get_colorspace (image.get ()) != GDK_COLORSPACE_RGB
      || gdk_pixbuf_get_bits_per_sample (image.get ()) != 8
      || (channels != 3 && channels != 4))
    {
      *error = path + ": unsupported pixel layout";
      return nullptr;
    }
  return image;
}

PixbufPtr
grey_canvas (gint width, gint height)
{
  PixbufPtr image (gdk_pixbuf_new (GDK_COLORSPACE_RGB, FALSE, 8, width,
                                   height));
  if (image)
    gdk_pixbuf_fill (image.get (), 0x808080ffu);
  return image;
}

OutputFile::~OutputFile ()
{
  discard ();
}

void
OutputFile::discard ()
{
  if (fd_ >= 0)
    close (fd_);
  fd_ = -1;
  if (! tmp_.empty ())
    g_unlink (tmp_.c_str ());
  tmp_.clear ();
  pending = 0;
}

bool
OutputFile::open (const std::string &path, std::string *error)
{
  path_ = path;
  StrPtr dir (g_path_get_dirname (path.c_str ()));
  StrPtr base (g_path_get_basename (path.c_str ()));
  /* Beside OUTPUT, so that the rename stays on one file system; hidden, so
   * that a glob over the output folder does not pick it up half written. */
  StrPtr tmp (g_strdup_printf ("%s%s.%s.XXXXXX", dir.get (), G_DIR_SEPARATOR_S,
                               base.get ()));

  /* Mode 0666 less the umask, as for any file the user creates. */
  fd_ = g_mkstemp_full (tmp.get (), O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0)
    {
      *error = system_error ("cannot write " + path, errno);
      return false;
    }
  tmp_ = tmp.get ();
  if (tmp_.size () < sizeof pending_path)
    {
      std::memcpy (pending_path, tmp_.c_str (), tmp_.size () + 1);
      pending = 1;
    }
  return true;
}

bool
OutputFile::commit (GdkPixbuf *image, std::string *error)
{
  /* Keep a colour profile the input carried. */
  std::vector<gchar *> keys, values;
  if (const gchar *icc = gdk_pixbuf_get_option (image, "icc-profile"))
    {
      keys.push_back (const_cast<gchar *> ("icc-profile"));
      values.push_back (const_cast<gchar *> (icc));
    }
  keys.push_back (nullptr);
  values.push_back (nullptr);

  Sink sink { fd_ };
  GError *raw = nullptr;
  bool ok = gdk_pixbuf_save_to_callbackv (image, write_all, &sink, "png",
                                          keys.data (), values.data (), &raw);
  ErrorPtr err (raw);
  int saved_errno = sink.err;
  if (ok && fsync (fd_) != 0)
    {
      ok = false;
      saved_errno = errno;
    }
  const int closed = close (fd_);
  fd_ = -1;
  if (ok && closed != 0)
    {
      ok = false;
      saved_errno = errno;
    }
  if (ok && std::rename (tmp_.c_str (), path_.c_str ()) != 0)
    {
      ok = false;
      saved_errno = errno;
    }
  if (! ok)
    {
      if (saved_errno)
        *error = system_error ("cannot write " + path_, saved_errno);
      else
        *error = "cannot write " + path_ + ": "
                 + (err ? err->message : "PNG encoding failed");
      discard ();
      return false;
    }
  tmp_.clear ();
  pending = 0;
  return true;
}

void
remove_pending_output ()
{
  if (pending)
    unlink (pending_path);
}

} // namespace qmr
