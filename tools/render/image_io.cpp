/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "image_io.h"

#include "decode.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/stat.h>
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

void
free_pixels (guchar *pixels, gpointer) noexcept
{
  g_free (pixels);
}

/* Writes all of count bytes to fd; false with errno set otherwise. */
bool
write_fully (int fd, const guchar *buf, gsize count)
{
  // write may take fewer bytes than asked, so the loop goes on from where it stopped: when 4096 of
  // 10000 bytes are taken, the next call gets 5904.
  while (count > 0)
    {
      const ssize_t n = write (fd, buf, count);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          // A write of nothing sets no errno; EIO keeps commit_with from taking the failure for
          // one of the encoder's.
          if (n == 0)
            errno = EIO;
          return false;
        }
      buf += n;
      count -= static_cast<gsize> (n);
    }
  return true;
}

/* The decoded image as a pixbuf, which takes its pixels. */
PixbufPtr
pixbuf_of (Decoded &image)
{
  const gint stride = image.width * image.channels;
  PixbufPtr pixbuf (gdk_pixbuf_new_from_data (
    image.pixels.release (), GDK_COLORSPACE_RGB, image.channels == 4, 8,
    image.width, image.height, stride, free_pixels, nullptr));
  if (! image.icc_profile.empty ())
    {
      // A GdkPixbuf option is a string, so the profile's bytes go in as base64, the form
      // GdkPixbuf's own loaders use.
      StrPtr encoded (g_base64_encode (
        reinterpret_cast<const guchar *> (image.icc_profile.data ()),
        image.icc_profile.size ()));
      gdk_pixbuf_set_option (pixbuf.get (), "icc-profile", encoded.get ());
    }
  return pixbuf;
}

} // namespace

PixbufPtr
load_image (const std::string &path, gint64 max_pixels, std::string *error)
{
  std::unique_ptr<FILE, int (*) (FILE *)> in (g_fopen (path.c_str (), "rb"),
                                              std::fclose);
  if (! in)
    {
      *error = system_error (path, errno);
      return nullptr;
    }

  /* Name what a file that is neither PNG nor JPEG looks like, from its
   * first bytes only: no other decoder sees it. */
  guchar head[256];
  const gsize got = std::fread (head, 1, sizeof head, in.get ());
  // A short read is no error by itself, since a file may be smaller than head; only ferror tells a
  // failed read from the end of the file.
  if (std::ferror (in.get ()))
    {
      *error = system_error (path, errno);
      return nullptr;
    }
  if (sniff_format (head, got) == Format::none)
    {
      *error = path + ": not a PNG or JPEG image";
      StrPtr type (g_content_type_guess (nullptr, head, got, nullptr));
      StrPtr mime (type ? g_content_type_get_mime_type (type.get ()) : nullptr);
      if (mime && g_str_has_prefix (mime.get (), "image/"))
        *error += std::string (" (") + (mime.get () + 6) + ")";
      return nullptr;
    }

  Decoded image;
  std::string why;
  if (std::fseek (in.get (), 0, SEEK_SET) != 0
      || ! decode_image (in.get (), max_pixels, &image, &why))
    {
      *error = path + ": " + (why.empty () ? g_strerror (errno) : why);
      return nullptr;
    }

  return pixbuf_of (image);
}

StreamedPng::~StreamedPng ()
{
  if (file_)
    std::fclose (file_);
}

bool
StreamedPng::open (const std::string &path, gint64 max_pixels,
                   std::string *error)
{
  constexpr gint64 most_packed = 64;
  error->clear ();
  path_ = path;
  file_ = g_fopen (path.c_str (), "rb");
  guchar head[8];
  struct stat st;
  // The size is taken and the stream wound back only once the first eight bytes say PNG. After a
  // false return file_ may still be open; the destructor closes it.
  if (! file_ || std::fread (head, 1, sizeof head, file_) != sizeof head
      || sniff_format (head, sizeof head) != Format::png
      || fstat (fileno (file_), &st) != 0 || std::fseek (file_, 0, SEEK_SET) != 0)
    return false;                   /* load_image tells what is wrong */
  std::string why;
  // With why empty the reader has declined the file without an error to tell, and *error stays
  // empty so that main turns to load_image.
  if (! reader_.open (file_, max_pixels, &why))
    {
      if (! why.empty ())
        *error = failure (why);
      return false;
    }
  // Computed in 64 bits. 1000 x 1000 RGB pixels are 3000000 bytes: a file of 50000 bytes may be
  // streamed (limit 3200000), one of 40000 may not (limit 2560000).
  return gint64 (reader_.width ()) * reader_.height () * reader_.channels ()
         <= most_packed * gint64 (st.st_size);
}

std::string
StreamedPng::failure (const std::string &why) const
{
  return path_ + ": " + why;
}

PixbufPtr
StreamedPng::finish (std::string *error)
{
  Decoded image;
  std::string why;
  if (! reader_.finish (&image, &why))
    {
      *error = failure (why);
      return nullptr;
    }
  return pixbuf_of (image);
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

// Can be called twice: fd_ is -1 once closed, and tmp_ is empty once the file is renamed or
// removed, so the second call touches no file.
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
  // For "out/a.png" the template below becomes "out/.a.png.XXXXXX"; a path without a folder gets
  // "." as its folder.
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
      // pending is set after the copy, since the handler uses the path as soon as it sees the
      // flag. The size test leaves room for the closing zero.
      std::memcpy (pending_path, tmp_.c_str (), tmp_.size () + 1);
      pending = 1;
    }
  return true;
}

bool
OutputFile::commit (GdkPixbuf *image, const Encoding &encoding,
                    std::string *error)
{
  return commit_with (
    [&] (const ByteSink &sink, std::string *why) {
      return encode_image (image, encoding, sink, why);
    },
    error);
}

bool
OutputFile::commit_bytes (const std::string &bytes, std::string *error)
{
  return commit_with (
    [&] (const ByteSink &sink, std::string *) {
      return sink (reinterpret_cast<const guchar *> (bytes.data ()),
                   bytes.size ());
    },
    error);
}

bool
OutputFile::commit_with (const Encoder &encode, std::string *error)
{
  // Kept at the point of failure, as later calls may change errno. Still 0 after a failure, it
  // means that the encoder itself failed.
  int saved_errno = 0;
  const ByteSink sink = [&] (const guchar *bytes, gsize count) {
    if (write_fully (fd_, bytes, count))
      return true;
    saved_errno = errno;
    return false;
  };
  std::string why;
  bool ok = encode (sink, &why);
  // The data must reach the disk before the rename, or a crash could leave the path naming an
  // incomplete file.
  if (ok && fsync (fd_) != 0)
    {
      ok = false;
      saved_errno = errno;
    }
  // Closed whether or not encoding worked, and fd_ becomes -1 so that discard does not close the
  // same number again. close can report a delayed write error, so its result counts too.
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
                 + (why.empty () ? "encoding failed" : why);
      discard ();
      return false;
    }
  // The temporary name is gone after the rename, so neither the destructor nor the signal handler
  // is to remove it.
  tmp_.clear ();
  pending = 0;
  return true;
}

// A fixed array and plain unlink serve here, because a signal handler may call only
// async-signal-safe functions and so may not allocate.
void
remove_pending_output ()
{
  if (pending)
    unlink (pending_path);
}

} // namespace qmr
