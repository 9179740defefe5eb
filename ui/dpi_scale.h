// Window designs are drawn in 96-DPI pixels. This unit maps them to the
// device pixels of a screen at another DPI: lengths, unit rectangles,
// font heights, icon sizes and the whole-factor placement of a picture
// made of square modules (the QR code). It needs no Windows API, so it is
// tested natively.
#pragma once

namespace velmora::ui {

constexpr int kDesignDpi = 96;

// A rectangle by its edges, as RECT has them.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Box& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

// Where a picture of square modules goes in its box: `side` device pixels
// square, each module `module_pixels` pixels, centred.
struct ModulePlacement {
    int left = 0, top = 0, side = 0;
    int module_pixels = 0;  // 0: the module grid is unknown
};

class DpiScale {
  public:
    // A DPI that is not positive (no answer from the system) counts as the
    // design's own.
    explicit DpiScale(int dpi) : dpi_(dpi > 0 ? dpi : kDesignDpi) {}

    int Dpi() const { return dpi_; }
    bool IsDesignDpi() const { return dpi_ == kDesignDpi; }

    // A design length in device pixels, rounded half away from zero.
    int Length(int design) const { return Rescale(design, kDesignDpi, dpi_); }

    // Edges are scaled, not widths: units that touch in the design still
    // touch, and units that do not overlap still do not.
    Box Rect(int left, int top, int width, int height) const;

    // A LOGFONT height of the design (negative: character height, positive:
    // cell height). The sign is kept and a non-zero height never becomes 0
    // (0 would ask for the font's default size).
    int FontHeight(int design_height) const;

    // A font height given for `from_dpi` (the system font's, made for the
    // screen's DPI at log-on) at this scale.
    int FontHeightFrom(int height, int from_dpi) const;

    // The caption icons at this DPI, as the system sizes them: 32 and 16 at
    // 96 DPI.
    int BigIconSize() const { return Length(32); }
    int SmallIconSize() const { return Length(16); }

    // A picture of `modules` square modules across (quiet zone included)
    // in a box of `box_width` x `box_height` device pixels: every module
    // becomes the same whole number of pixels, the largest that fits, and
    // the picture is centred. With an unknown grid (`modules` 0) or a box
    // smaller than one pixel a module, the picture fills the largest square
    // of the box and `module_pixels` is 0.
    static ModulePlacement PlaceModules(int modules, int box_width, int box_height);

    // length * to / from, rounded half away from zero, as MulDiv does.
    static int Rescale(int length, int from, int to);

  private:
    int dpi_;
};

}  // namespace velmora::ui
