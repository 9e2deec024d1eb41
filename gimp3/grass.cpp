/* The Grass filter for GIMP 3. */
#include "framework.h"

int
main (int argc, char **argv)
{
  return qm3::run_main (&qm::grass_filter, argc, argv);
}
