// WebView2 event subscriptions owned by a token: one call adds the handler,
// the token's end removes it again.
#pragma once

#include <functional>
#include <utility>

#include "shell/com_callback.h"
#include "shell/webview2_abi.h"

namespace quenlet::shell {

// An event subscription that ends when its token goes: the token holds the
// event's source and removes the handler from it.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> remove) : remove_(std::move(remove)) {}
    Subscription(Subscription&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        reset();
        remove_ = std::exchange(other.remove_, {});
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() {
        if (auto remove = std::exchange(remove_, {})) remove();
    }
    explicit operator bool() const { return static_cast<bool>(remove_); }

  private:
    std::function<void()> remove_;
};

// Adds a `Handler` running `fn` to `source` through its add_ and remove_
// pair. An empty token when the source refuses it.
template <typename Handler, typename Source, typename Add, typename Remove>
Subscription subscribe(Source* source, Add Source::*add, Remove Source::*remove,
                       typename Handler::Function fn) {
    Com<Handler> handler(new Handler(std::move(fn)));
    wv2::Token token{};
    if (FAILED((source->*add)(handler.get(), &token))) return {};
    source->AddRef();
    return Subscription([source, remove, token] {
        (source->*remove)(token);
        source->Release();
    });
}

}  // namespace quenlet::shell
