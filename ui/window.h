// A program window built from constant design data: the window, its
// units (labels, transparent labels, a picture box, a drive box and an
// invisible ZIP unit) and the events bound to the program's routines.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/win32_handles.h"
#include "ui/dpi_scale.h"
#include "ui/frame.h"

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
};

enum class EventKind { kCreated, kLeftButtonPressed, kCloseQuery, kDestroyed };

struct EventArgs {
    int x = 0;
    int y = 0;
    int key_state = 0;  // 1 Ctrl, 2 Shift, 4 Alt
};

// A bound routine may return a logical value; false cancels a cancellable
// event (passing input on, closing).
using Routine = std::function<std::optional<bool>(const EventArgs&)>;

constexpr int kWindowItself = -1;

// Turns a picture's bytes into a bitmap. A program that shows pictures
// installs its decoder; without one a picture box shows its background.
using PictureDecoder = win32::UniqueGdiObject (*)(const void* data, size_t size);
void SetPictureDecoder(PictureDecoder decoder);

class Unit;

class ProgramWindow final : public frame::MessageFilter {
public:
    explicit ProgramWindow(WindowDesign design);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    void Bind(int unit, EventKind kind, Routine routine);

    // Creates the window hidden with its units, raises the created event,
    // then shows the window when its design says so. False when the
    // window could not be created.
    bool Load();

    HWND Handle() const override { return window_; }
    HWND UnitHandle(int unit) const;
    int UnitIndex(const char* name) const;
    const WindowDesign& Design() const { return design_; }
    const DpiScale& Scale() const { return scale_; }

    // Reading and setting the drive box's drive letter.
    std::string DriveLetter(int unit) const;
    void SetDriveLetter(int unit, const std::string& text);

    bool PreTranslate(MSG& message) override;

private:
    friend class Unit;
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
    std::optional<bool> Raise(int unit, EventKind kind, const EventArgs& args);
    bool CreateFrameWindow();
    SIZE OuterSize(int dpi) const;
    void FitToDesign(const POINT* top_left);
    void ApplyDpi(int dpi, const RECT* suggested);
    void SetIcons();
    void MoveFocusToNextTabStop();

    WindowDesign design_;
    HWND window_ = nullptr;
    std::vector<std::unique_ptr<Unit>> units_;
    struct Binding {
        int unit;
        EventKind kind;
        Routine routine;
    };
    std::vector<Binding> bindings_;
    bool registered_ = false;
    DpiScale scale_{kDesignDpi};
    win32::UniqueIcon big_icon_, small_icon_;  // made for a DPI other than 96
};

}  // namespace velmora::ui
