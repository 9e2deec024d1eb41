/* Argument-table rows that every Quillmoor procedure shares. */
#ifndef QUILLMOOR_ARGS_H
#define QUILLMOOR_ARGS_H

#include <libgimp/gimp.h>

#define QM_STANDARD_ARGS                                                   \
  { GIMP_PDB_INT32, (gchar *) "run_mode", (gchar *) "Interactive, non-interactive" }, \
  { GIMP_PDB_IMAGE, (gchar *) "image", (gchar *) "Input image" },          \
  { GIMP_PDB_DRAWABLE, (gchar *) "drawable", (gchar *) "Input drawable" }

#define QM_COLOR_ARG(name, field) \
  { GIMP_PDB_INT32, (gchar *) name, (gchar *) field }

/* The palette channels, in the order of the palette record's fields. */
#define QM_COLOR_ARGS                                \
  QM_COLOR_ARG ("BGColor_Red", "bgcolor_red"),       \
  QM_COLOR_ARG ("BGColor_Green", "bgcolor_green"),   \
  QM_COLOR_ARG ("BGColor_Blue", "bgcolor_blue"),     \
  QM_COLOR_ARG ("Color1_Red", "color1_red"),         \
  QM_COLOR_ARG ("Color1_Green", "color1_green"),     \
  QM_COLOR_ARG ("Color1_Blue", "color1_blue"),       \
  QM_COLOR_ARG ("Color2_Red", "color2_red"),         \
  QM_COLOR_ARG ("Color2_Green", "color2_green"),     \
  QM_COLOR_ARG ("Color2_Blue", "color2_blue"),       \
  QM_COLOR_ARG ("Color3_Red", "color3_red"),         \
  QM_COLOR_ARG ("Color3_Green", "color3_green"),     \
  QM_COLOR_ARG ("Color3_Blue", "color3_blue")

#define QM_AUTHOR "The Quillmoor developers"
#define QM_MENU_PATH "<Image>/Filters/Quillmoor/"

#endif
