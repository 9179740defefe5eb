// The constant design data a program window is built from, and the events
// a window raises to the program's routines.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::ui {

enum class UnitKind { kLabel, kTransparentLabel, kPictureBox, kDriveBox, kZipUnit };
enum class Align { kLeft, kCenter };

struct FontSpec {
    const char* face = nullptr;  // nullptr: the stock DEFAULT_GUI_FONT
    int height = 0;
    int weight = 0;
    bool underline = false;
};

struct Picture {
    const void* png = nullptr;
    size_t size = 0;
};

struct UnitDesign {
    UnitKind kind;
    const char* name;
    int left, top, width, height;
    const char* text;
    COLORREF text_color;
    COLORREF back_color;
    FontSpec font;
    Align align;
    bool visible;
    bool tab_stop;
    LPCSTR cursor;  // a system cursor id; nullptr for the arrow
    Picture picture;
    // A command: a tab stop that Enter, Space and a screen reader's default
    // action run as a press does, read as a push button.
    bool command = false;
    // What a screen reader reads besides the text: the name of a unit that
    // shows no text of its own (for the drive box, the label before it),
    // and a description (for the QR picture, the address it encodes).
    const char* accessible_name = nullptr;
    const char* accessible_description = nullptr;
};

// Every length of a design is in 96-DPI pixels; the window scales them to
// the DPI it is shown at.
struct WindowDesign {
    const char* title;
    int outer_width, outer_height;
    // The client area the units are laid out in. A design that gives one is
    // sized from it (the frame is what the system draws around it at that
    // DPI); otherwise the outer size is taken as it is, scaled.
    int client_width = 0, client_height = 0;
    int design_left, design_top;
    int icon_resource;
    bool visible;
    bool escape_closes;
    COLORREF background;
    std::vector<UnitDesign> units;
    // Unit names: the order Tab moves the focus in (empty: the tab stops in
    // creation order), and the order a screen reader reads the units in
    // (empty: creation order).
    std::vector<const char*> tab_order = {};
    std::vector<const char*> reading_order = {};
};

// kInvoked: a command asked for by the keyboard (Enter or Space while it
// has the focus) or by a screen reader's default action.
enum class EventKind { kCreated, kLeftButtonPressed, kInvoked, kCloseQuery, kDestroyed };

struct EventArgs {
    int x = 0;
    int y = 0;
    int key_state = 0;  // 1 Ctrl, 2 Shift, 4 Alt
};

// A bound routine may return a logical value; false cancels a cancellable
// event (passing input on, closing).
using Routine = std::function<std::optional<bool>(const EventArgs&)>;

constexpr int kWindowItself = -1;

}  // namespace velmora::ui
