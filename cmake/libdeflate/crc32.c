/* libdeflate's CRC-32 as the installer builds it: libdeflate's
 * carry-less-multiply routine where the processor has PCLMULQDQ, and
 * zlib's CRC-32 elsewhere and for the few bytes before and after the
 * vectors. libdeflate's own table method would carry 9 KB of tables in
 * the image for processors older than 2010; zlib's builds its table at
 * first use and is in the image already, for libpng. */
#include <zlib.h>

#include "lib/lib_common.h"
#include "libdeflate.h"
#include "lib/crc32_multipliers.h"

/* libdeflate's routines work on the CRC without its final inversion. */
static forceinline u32 crc32_slice1(u32 crc, const u8 *p, size_t len)
{
	return ~(u32)crc32(~crc, p, (uInt)len);
}

/* Only the PCLMULQDQ routine, not its AVX-encoded copy (1.6 KB). */
#include "lib/x86/cpu_features.h"
#undef HAVE_AVX_INTRIN
#define HAVE_AVX_INTRIN 0
typedef u32 (*crc32_func_t)(u32 crc, const u8 *p, size_t len);
#include "lib/x86/crc32_impl.h"

static u32 crc32_zlib(u32 crc, const u8 *p, size_t len)
{
	return crc32_slice1(crc, p, len);
}

/* Chosen at the first call; threads that race to it choose the same. */
static volatile crc32_func_t crc32_chosen;

LIBDEFLATEEXPORT u32 LIBDEFLATEAPI
libdeflate_crc32(u32 crc, const void *p, size_t len)
{
	crc32_func_t f = crc32_chosen;

	if (p == NULL)
		return 0;
	if (f == NULL) {
		f = arch_select_crc32_func();
		if (f == NULL)
			f = crc32_zlib;
		crc32_chosen = f;
	}
	return ~f(~crc, p, len);
}
