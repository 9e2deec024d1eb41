/* The stamp work of the blob and sprawl generators on a byte mask: outline,
 * fill of the outside from the corner, and stamping of the inside.  Only the
 * outline's bounding box is ever drawn, filled, scanned or cleared. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <cstring>

namespace qm
{

namespace
{

constexpr gint no_box_lo = G_MAXINT;
constexpr gint no_box_hi = G_MININT;

/* Thickness-1 line whose ends both lie inside: every pixel of the walk lies
 * between the ends, so there is nothing to clip, and the ends bound it. */
void
inside_line (StampMask &s, gint x0, gint y0, gint x1, gint y1)
{
  gint dx = x1 > x0 ? x1 - x0 : x0 - x1;
  gint dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const std::size_t W = (std::size_t) s.W;
  guint8 *m = s.m.data ();

  if (dy > dx)
    {
      /* Steep: y is the major axis. */
      const gint ystep = y0 < y1 ? 1 : -1, xstep = x0 < x1 ? 1 : -1;
      gint x = x0, y = y0, error = 0;
      m[(std::size_t) y * W + x] = StampMask::red;
      while (y != y1)
        {
          error += dx;
          if (2 * error >= dy)
            {
              x += xstep;
              error -= dy;
            }
          y += ystep;
          m[(std::size_t) y * W + x] = StampMask::red;
        }
    }
  else
    {
      const gint xstep = x0 < x1 ? 1 : -1, ystep = y0 < y1 ? 1 : -1;
      gint x = x0, y = y0, error = 0;
      m[(std::size_t) y * W + x] = StampMask::red;
      while (x != x1)
        {
          error += dy;
          if (2 * error >= dx)
            {
              y += ystep;
              error -= dx;
            }
          x += xstep;
          m[(std::size_t) y * W + x] = StampMask::red;
        }
    }

  s.box_x0 = std::min (s.box_x0, std::min (x0, x1));
  s.box_x1 = std::max (s.box_x1, std::max (x0, x1));
  s.box_y0 = std::min (s.box_y0, std::min (y0, y1));
  s.box_y1 = std::max (s.box_y1, std::max (y0, y1));
}

/* The fill, with the strips around the box standing for their cells. */
class OutsideFill
{
public:
  explicit OutsideFill (StampMask &s) : s_ (s) {}

  void
  run ()
  {
    StampMask &s = s_;
    for (bool &w : s.strip_white)
      w = false;

    if (s.box_empty ())
      {
        /* No outline: one open region holding the corner. */
        for (bool &w : s.strip_white)
          w = true;
        return;
      }

    exists_[StampMask::top]    = s.box_y0 > 0;
    exists_[StampMask::bottom] = s.box_y1 < s.H - 1;
    exists_[StampMask::left]   = s.box_x0 > 0;
    exists_[StampMask::right]  = s.box_x1 < s.W - 1;
    /* The top and bottom strips span the full width, the side strips the
     * box's rows: each side strip touches each of the other two. */
    for (int i = 0; i < StampMask::strips; i++)
      group_[i] = i;
    for (int side : { StampMask::left, StampMask::right })
      for (int end : { StampMask::top, StampMask::bottom })
        if (exists_[side] && exists_[end])
          join (side, end);

    s.todo.clear ();
    /* Of the five cells the fill starts from, these three can lie on the
     * stamp. */
    seed (0, 0);
    seed (0, 1);
    seed (1, 0);

    while (!s.todo.empty ())
      {
        const Quillmoor_Point p = s.todo.back ();
        s.todo.pop_back ();
        guint8 *row = s.row (p.y);
        if (row[p.x] != StampMask::black)
          continue;
        gint xl = p.x, xr = p.x;
        while (xl > s.box_x0 && row[xl - 1] == StampMask::black)
          xl--;
        while (xr < s.box_x1 && row[xr + 1] == StampMask::black)
          xr++;
        std::memset (row + xl, StampMask::white, (std::size_t) (xr - xl + 1));

        if (xl == s.box_x0 && exists_[StampMask::left])
          reach (StampMask::left);
        if (xr == s.box_x1 && exists_[StampMask::right])
          reach (StampMask::right);
        if (p.y == s.box_y0 && exists_[StampMask::top])
          reach (StampMask::top);
        if (p.y == s.box_y1 && exists_[StampMask::bottom])
          reach (StampMask::bottom);

        if (p.y > s.box_y0)
          list_runs (p.y - 1, xl, xr);
        if (p.y < s.box_y1)
          list_runs (p.y + 1, xl, xr);
      }
  }

private:
  StampMask &s_;
  bool exists_[StampMask::strips];
  int group_[StampMask::strips];

  int
  find (int i)
  {
    while (group_[i] != i)
      i = group_[i];
    return i;
  }

  void join (int a, int b) { group_[find (a)] = find (b); }

  void
  seed (gint x, gint y)
  {
    const StampMask &s = s_;
    if (x >= s.W || y >= s.H)
      return;
    if (y < s.box_y0)
      reach (StampMask::top);
    else if (y > s.box_y1)
      reach (StampMask::bottom);
    else if (x < s.box_x0)
      reach (StampMask::left);
    else if (x > s.box_x1)
      reach (StampMask::right);
    else
      s_.todo.push_back ({ x, y });
  }

  /* One cell per run of black cells of row y between xl and xr. */
  void
  list_runs (gint y, gint xl, gint xr)
  {
    const guint8 *row = s_.row (y);
    bool in_run = false;
    for (gint i = xl; i <= xr; i++)
      {
        bool black = row[i] == StampMask::black;
        if (black && !in_run)
          s_.todo.push_back ({ i, y });
        in_run = black;
      }
  }

  /* A strip is reached: so is every strip joined to it, and the fill goes
   * on into the box through every cell along their shared sides. */
  void
  reach (int strip)
  {
    StampMask &s = s_;
    const int g = find (strip);
    for (int t = 0; t < StampMask::strips; t++)
      {
        if (!exists_[t] || find (t) != g || s.strip_white[t])
          continue;
        s.strip_white[t] = true;
        switch (t)
          {
          case StampMask::top:
            list_runs (s.box_y0, s.box_x0, s.box_x1);
            break;
          case StampMask::bottom:
            list_runs (s.box_y1, s.box_x0, s.box_x1);
            break;
          case StampMask::left:
          case StampMask::right:
            {
              const gint x = t == StampMask::left ? s.box_x0 : s.box_x1;
              for (gint y = s.box_y0; y <= s.box_y1; y++)
                if (s.row (y)[x] == StampMask::black)
                  s.todo.push_back ({ x, y });
            }
            break;
          }
      }
  }
};

/* Cell i of stamp row y, for the parts outside the box. */
bool
strip_black (const StampMask &s, gint x, gint y)
{
  if (y < s.box_y0)
    return !s.strip_white[StampMask::top];
  if (y > s.box_y1)
    return !s.strip_white[StampMask::bottom];
  if (x < s.box_x0)
    return !s.strip_white[StampMask::left];
  return !s.strip_white[StampMask::right];
}

} /* namespace */

StampMask::StampMask (gint width, gint height)
  : W (width), H (height),
    m ((std::size_t) width * (std::size_t) height, black),
    box_x0 (no_box_lo), box_y0 (no_box_lo), box_x1 (no_box_hi),
    box_y1 (no_box_hi), strip_white { false, false, false, false }
{
}

void
StampMask::reset ()
{
  if (!box_empty ())
    for (gint y = box_y0; y <= box_y1; y++)
      std::memset (row (y) + box_x0, black, (std::size_t) (box_x1 - box_x0 + 1));
  box_x0 = box_y0 = no_box_lo;
  box_x1 = box_y1 = no_box_hi;
}

void
mask_line (StampMask &s, gint x0, gint y0, gint x1, gint y1)
{
  if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 < s.W && x1 < s.W
      && y0 < s.H && y1 < s.H)
    {
      inside_line (s, x0, y0, x1, y1);
      return;
    }
  walk_line (x0, y0, x1, y1, 1, s.W, s.H,
             [&] (std::size_t x, std::size_t y) { s.mark ((gint) x, (gint) y); });
}

void
mask_polygon (StampMask &s, const Quillmoor_Point *p, std::size_t n)
{
  if (n == 0)
    return;
  mask_line (s, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y);
  for (std::size_t k = 1; k < n; k++)
    mask_line (s, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y);
}

bool
mask_fill_outside (StampMask &s)
{
  try
    {
      OutsideFill (s).run ();
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
  return true;
}

void
mask_stamp (const StampMask &s, Quillmoor_Canvas *mc, gint x, gint y,
            const Quillmoor_Color &color)
{
  Quillmoor_Color *target = cells (mc);
  if (target == NULL)
    return;

  /* The stamp's cell (i, j) lands on (left + i, top + j); only the rows and
   * columns that land on mc are looked at.  64 bits: a centre near the gint
   * limits must not wrap round onto the canvas. */
  const std::int64_t left = (std::int64_t) x - s.W / 2;
  const std::int64_t top  = (std::int64_t) y - s.H / 2;
  const std::int64_t mw = mc->width, mh = mc->height;
  const gint i_lo = (gint) std::max<std::int64_t> (0, -left);
  const gint i_hi = (gint) std::min<std::int64_t> (s.W, mw - left);
  gint j_lo = (gint) std::max<std::int64_t> (0, -top);
  gint j_hi = (gint) std::min<std::int64_t> (s.H, mh - top);
  if (i_lo >= i_hi || j_lo >= j_hi)
    return;

  if (s.box_empty ())
    return;  /* all white */

  /* Reached top and bottom strips hold nothing to stamp. */
  if (s.strip_white[StampMask::top])
    j_lo = std::max (j_lo, s.box_y0);
  if (s.strip_white[StampMask::bottom])
    j_hi = std::min (j_hi, s.box_y1 + 1);

  for (gint j = j_lo; j < j_hi; j++)
    {
      /* Target cell of stamp column i: row[i - i_lo]. */
      Quillmoor_Color *row = target + (std::size_t) (top + j) * (std::size_t) mw
                             + (std::size_t) (left + i_lo);
      auto fill = [&] (gint from, gint to) {
        from = std::max (from, i_lo);
        to = std::min (to, i_hi);
        for (gint i = from; i < to; i++)
          row[i - i_lo] = color;
      };

      if (j < s.box_y0 || j > s.box_y1)
        {
          if (strip_black (s, 0, j))
            fill (0, s.W);
          continue;
        }
      if (!s.strip_white[StampMask::left])
        fill (0, s.box_x0);
      if (!s.strip_white[StampMask::right])
        fill (s.box_x1 + 1, s.W);

      const guint8 *m = s.row (j);
      const gint from = std::max (s.box_x0, i_lo);
      const gint to = std::min (s.box_x1 + 1, i_hi);
      for (gint i = from; i < to; i++)
        if (m[i] == StampMask::black)
          row[i - i_lo] = color;
    }
}

void
mask_to_canvas (const StampMask &s, Quillmoor_Canvas *stamp)
{
  static const Quillmoor_Color colour[3] = { black, red, white };
  Quillmoor_Color *cell = cells (stamp);
  if (cell == NULL)
    return;

  for (gint j = 0; j < s.H; j++)
    {
      Quillmoor_Color *row = cell + (std::size_t) j * s.W;
      const guint8 *m = s.row (j);
      for (gint i = 0; i < s.W; i++)
        {
          bool in_box = !s.box_empty () && i >= s.box_x0 && i <= s.box_x1
                        && j >= s.box_y0 && j <= s.box_y1;
          if (in_box)
            row[i] = colour[m[i]];
          else if (s.box_empty ())
            row[i] = white;
          else
            row[i] = strip_black (s, i, j) ? black : white;
        }
    }
}

} /* namespace qm */
