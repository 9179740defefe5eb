/* libdeflate's decoder as the installer builds it: the generic decoder
 * only. The BMI2 variant it would carry beside it (about 5 KB) decodes the
 * payload a few per cent faster on the processors that have BMI2, which
 * the installer's size cannot afford. */
#include "lib/x86/cpu_features.h"
#undef HAVE_BMI2_INTRIN
#define HAVE_BMI2_INTRIN 0
#include "lib/deflate_decompress.c"
