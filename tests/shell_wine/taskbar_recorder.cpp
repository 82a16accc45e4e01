// A stand-in for the shell's taskbar list object, which the shell suite
// registers in its place: it writes each call the installer makes on it, one
// per line, into the stand-ins' log (standin_log.h). Its vtable is a plain array filled from the
// published slot order, independently of the installer's own declaration; any other slot logs
// "taskbar unexpected slot".
#include <windows.h>

#include <unknwn.h>

#include <cstdio>
#include <string>

#include "standin_log.h"

namespace {

constexpr GUID kIids[] = {
    // IUnknown, ITaskbarList, ITaskbarList2, ITaskbarList3
    {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}},
    {0x56fdf342, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}},
    {0x602d4995, 0xb13a, 0x429b, {0xa6, 0x6e, 0x19, 0x35, 0xe4, 0x4f, 0x43, 0x17}},
    {0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}},
};
constexpr GUID kIidClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct Object {
    void** vtable;
    LONG refs;
};

HRESULT STDMETHODCALLTYPE query(Object* self, REFIID iid, void** out) {
    for (const GUID& known : kIids)
        if (IsEqualGUID(iid, known)) {
            *out = self;
            InterlockedIncrement(&self->refs);
            return S_OK;
        }
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE add_ref(Object* self) {
    return static_cast<ULONG>(InterlockedIncrement(&self->refs));
}
ULONG STDMETHODCALLTYPE release(Object* self) {
    const LONG left = InterlockedDecrement(&self->refs);
    if (left == 0) {
        log_line("taskbar released");
        delete self;
    }
    return static_cast<ULONG>(left);
}
HRESULT STDMETHODCALLTYPE hr_init(Object*) {
    log_line("taskbar HrInit");
    return S_OK;
}
HRESULT STDMETHODCALLTYPE set_progress_value(Object*, HWND window, ULONGLONG done,
                                             ULONGLONG total) {
    log_line("taskbar value " + std::to_string(done) + "/" + std::to_string(total) +
             (IsWindow(window) ? "" : " (no window)"));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE set_progress_state(Object*, HWND window, DWORD flags) {
    log_line("taskbar state " + std::to_string(flags) + (IsWindow(window) ? "" : " (no window)"));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE unexpected(Object*) {
    log_line("taskbar unexpected slot");
    return E_NOTIMPL;
}

using Fn = void*;
template <typename F>
Fn fn(F f) {
    return reinterpret_cast<Fn>(f);
}

// IUnknown 0-2, ITaskbarList 3-7 (HrInit, AddTab, DeleteTab, ActivateTab,
// SetActiveAlt), ITaskbarList2 8 (MarkFullscreenWindow), ITaskbarList3 9
// SetProgressValue, 10 SetProgressState, 11-20 tabs, thumbnails, overlay.
void* list_vtable[21];

HRESULT STDMETHODCALLTYPE factory_query(Object* self, REFIID iid, void** out) {
    if (IsEqualGUID(iid, kIids[0]) || IsEqualGUID(iid, kIidClassFactory)) {
        *out = self;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE factory_ref(Object*) {
    return 1;
}
HRESULT STDMETHODCALLTYPE factory_create(Object*, IUnknown* outer, REFIID iid, void** out) {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    for (void*& slot : list_vtable) slot = fn(&unexpected);
    list_vtable[0] = fn(&query);
    list_vtable[1] = fn(&add_ref);
    list_vtable[2] = fn(&release);
    list_vtable[3] = fn(&hr_init);
    list_vtable[9] = fn(&set_progress_value);
    list_vtable[10] = fn(&set_progress_state);
    auto* list = new Object{list_vtable, 1};
    const HRESULT hr = query(list, iid, out);
    log_line(SUCCEEDED(hr) ? "taskbar created" : "taskbar asked for another interface");
    release(list);
    return hr;
}
HRESULT STDMETHODCALLTYPE factory_lock(Object*, BOOL) {
    return S_OK;
}
void* factory_vtable[] = {fn(&factory_query), fn(&factory_ref), fn(&factory_ref),
                          fn(&factory_create), fn(&factory_lock)};
Object factory{factory_vtable, 1};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    DllGetClassObject(REFCLSID, REFIID iid, void** out) {
    return factory_query(&factory, iid, out);
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}
