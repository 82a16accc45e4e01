// The window's taskbar button (the shell's TaskbarList object) showing a
// TaskbarView. Windows only. A system without the object, or whose object
// refuses, simply shows nothing: the page's own bar is the one that counts.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include "shell/com_callback.h"
#include "shell/taskbar_progress.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace quenlet::shell {

// Our declaration of the taskbar list's interface (ITaskbarList3) up to the
// progress calls, in its published slot order; the slots after them are not
// called. No virtual destructor and no overloads: either would shift the
// slots.
struct TaskbarList3 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE HrInit() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddTab(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteTab(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivateTab(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND window) = 0;
    virtual HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND window, BOOL fullscreen) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed,
                                                       ULONGLONG total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, DWORD flags) = 0;
};

// The flags of SetProgressState that the button uses.
enum TaskbarProgressFlag : DWORD {
    kTaskbarNoProgress = 0x0,
    kTaskbarNormal = 0x2,
    kTaskbarError = 0x4,
};

inline constexpr GUID kClsidTaskbarList = {
    0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
inline constexpr GUID kIidTaskbarList3 = {
    0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};

class TaskbarButton {
  public:
    explicit TaskbarButton(HWND window) : window_(window) {}

    // Shows `view`, on the window's thread (COM is initialised there).
    void show(const TaskbarView& view);
    // The shell has (re)made the button, after a start or after Explorer
    // came back: it gets the current view again.
    void recreated();

  private:
    void apply();

    HWND window_;
    Com<TaskbarList3> list_;
    bool tried_ = false;  // the object is made once, on first use
    TaskbarView view_;
};

}  // namespace quenlet::shell

#pragma GCC diagnostic pop
