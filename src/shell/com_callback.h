// Our handler objects for WebView2 callbacks: reference-counted COM objects
// whose Invoke forwards to a std::function.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

#include "platform/handle.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace quenlet::shell {

template <typename Interface, const GUID& kIid, typename... Args>
class ComCallback final : public Interface {
  public:
    using Function = std::function<HRESULT(Args...)>;

    explicit ComCallback(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

  private:
    std::function<HRESULT(Args...)> fn_;
    ULONG refs_ = 1;  // the creator's reference; it releases after handing it over
};

using platform::Com;

// A handler for one call that takes it (a completion handler): the callee
// keeps its own reference, ours goes at the end of the full expression.
template <typename Handler>
Com<Handler> callback(typename Handler::Function fn) {
    return Com<Handler>(new Handler(std::move(fn)));
}

}  // namespace quenlet::shell

#pragma GCC diagnostic pop
