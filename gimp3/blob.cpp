/* The Blob filter for GIMP 3. */
#include "framework.h"

int
main (int argc, char **argv)
{
  return qm3::run_main (&qm::blob_filter, argc, argv);
}
