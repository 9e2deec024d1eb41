/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A filter for GIMP 3, built once per filter of the list: its description
 * (filters/) is the whole of what tells it apart. */
#include "framework.h"

int
main (int argc, char **argv)
{
  return qm3::run_main (qm::find_filter (QUILLMOOR_FILTER_NAME), argc, argv);
}
