#include "ui/png_picture.h"

#include <png.h>

#include <cstring>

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

// Turns every PNG colour type into 8-bit BGR, the layout of a 24-bit DIB.
void RequestBgr8(png_structp png, png_infop info) {
    png_byte color_type = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_read_update_info(png, info);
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

// libpng reports errors with longjmp, so nothing with a destructor may live
// in this function's frame across setjmp.
HBITMAP DecodeWithLibpng(const unsigned char* data, size_t size) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader = {data, size, 0};
    HBITMAP volatile bitmap = nullptr;
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        if (bitmap) DeleteObject(bitmap);
        HeapFree(GetProcessHeap(), 0, rows);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    RequestBgr8(png, info);
    int width = static_cast<int>(png_get_image_width(png, info));
    int height = static_cast<int>(png_get_image_height(png, info));
    unsigned char* bits = nullptr;
    bitmap = CreateBitmap24(width, height, &bits);
    if (!bitmap) png_error(png, "no bitmap");
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    rows = static_cast<png_bytep*>(HeapAlloc(GetProcessHeap(), 0, sizeof(png_bytep) * height));
    if (!rows) png_error(png, "no memory");
    for (int y = 0; y < height; ++y) rows[y] = bits + stride * y;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    HeapFree(GetProcessHeap(), 0, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return bitmap;
}

}  // namespace

win32::UniqueGdiObject DecodePng(const void* data, size_t size) {
    return win32::UniqueGdiObject(DecodeWithLibpng(static_cast<const unsigned char*>(data), size));
}

}  // namespace velmora::ui
