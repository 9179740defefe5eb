#include "ui/png_picture.h"

#include <png.h>

#include <cstdint>
#include <cstring>

#include "ui/png_rows.h"

namespace velmora::ui {
namespace {

struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->offset) png_error(png, "truncated image");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

HBITMAP CreateBitmap24(int width, int height, unsigned char** bits) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, like the PNG rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<unsigned char*>(pixels);
    return bitmap;
}

// The picture's layout as libpng read it from the header and palette.
PngRowFormat RowFormatOf(png_structp png, png_infop info) {
    static_assert(sizeof(png_color) == 3, "a palette entry is a red-green-blue triple");
    PngRowFormat format;
    format.color_type = png_get_color_type(png, info);
    format.bit_depth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0) {
        format.palette = reinterpret_cast<const uint8_t*>(palette);
        format.palette_size = static_cast<size_t>(entries);
    }
    return format;
}

// Reads the rows libpng decodes, untransformed, into `raw` one at a time and
// converts each into its place in the DIB. An interlaced picture comes as
// seven passes of partial rows, each converted straight to the pixels it
// covers; libpng's own deinterlacing is not built.
void ReadPixels(png_structp png, png_infop info, uint8_t* raw, uint8_t* bits, size_t stride) {
    PngRowFormat format = RowFormatOf(png, info);
    uint32_t width = png_get_image_width(png, info);
    uint32_t height = png_get_image_height(png, info);
    PngPasses passes = PngPassesOf(png_get_interlace_type(png, info) != PNG_INTERLACE_NONE);
    for (int p = 0; p < passes.count; ++p) {
        const PngPass& pass = passes.pass[p];
        uint32_t columns = PngPassExtent(width, pass.x0, pass.dx);
        uint32_t rows = PngPassExtent(height, pass.y0, pass.dy);
        if (columns == 0) continue;  // libpng skips an empty pass without a row
        for (uint32_t r = 0; r < rows; ++r) {
            png_read_row(png, raw, nullptr);
            uint8_t* target = bits + stride * (pass.y0 + r * pass.dy) + 3 * pass.x0;
            if (!PngRowToBgr(format, raw, columns, target, 3 * pass.dx)) {
                png_error(png, "palette index out of range");
            }
        }
    }
}

// libpng reports errors with longjmp, so nothing with a destructor may live
// in this function's frame across setjmp.
HBITMAP DecodeWithLibpng(const unsigned char* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader = {data, size, 0};
    HBITMAP volatile bitmap = nullptr;
    uint8_t* volatile raw = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        if (bitmap) DeleteObject(bitmap);
        HeapFree(GetProcessHeap(), 0, raw);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    int width = static_cast<int>(png_get_image_width(png, info));
    int height = static_cast<int>(png_get_image_height(png, info));
    unsigned char* bits = nullptr;
    bitmap = CreateBitmap24(width, height, &bits);
    if (!bitmap) png_error(png, "no bitmap");
    // libpng copies a whole picture row's worth of bytes even for the
    // shorter rows of an interlaced pass, so the buffer is full-width.
    raw = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, png_get_rowbytes(png, info)));
    if (!raw) png_error(png, "no memory");
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    ReadPixels(png, info, raw, bits, stride);
    png_read_end(png, nullptr);
    HeapFree(GetProcessHeap(), 0, raw);
    png_destroy_read_struct(&png, &info, nullptr);
    return bitmap;
}

}  // namespace

win32::UniqueGdiObject DecodePng(const void* data, size_t size) {
    return win32::UniqueGdiObject(DecodeWithLibpng(static_cast<const unsigned char*>(data), size));
}

}  // namespace velmora::ui
