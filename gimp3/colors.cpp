/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Assign Colors for GIMP 3: the palette the three filters share. */
#include "framework.h"

int
main (int argc, char **argv)
{
  return qm3::run_main (nullptr, argc, argv);
}
