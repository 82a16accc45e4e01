// The command dispatcher: finds a command of a table by its exact name, reads
// its string arguments by key in the table's order, runs its body, and gives
// back its success or error text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "install/progress.h"
#include "shell/channel.h"

namespace quenlet::app {

// The command interface's reply, its not-found text and the install progress
// callback are declared by the layers below; the dispatcher uses their names.
using install::InstallProgress;
using shell::command_not_found;
using shell::CommandResult;

// One command the page may call: its exact name, the keys of its string
// arguments in the order they are read, and its body, which gets their values
// in that order. A key ending in "Path" carries a path, which the run's log
// records (command_log.h); other values stay out of it. Make entries with
// `command`.
struct Command {
    std::string_view name;
    std::vector<std::string_view> keys;
    std::function<CommandResult(std::span<const std::string> values, const InstallProgress&)> run;
};

namespace detail {
// Calls `body` with value I for each key I, then with the progress callback
// when the body takes one.
template <class Body, std::size_t... I>
CommandResult run_body(const Body& body, std::span<const std::string> values,
                       const InstallProgress& progress, std::index_sequence<I...>) {
    if constexpr (std::is_invocable_v<const Body&, decltype((void)I, values[0])...,
                                      const InstallProgress&>)
        return body(values[I]..., progress);
    else
        return body(values[I]...);
}
}  // namespace detail

// A table entry for `body`, which takes one string per key, then the install
// progress callback when it asks for one, and answers with a CommandResult
// or, when it cannot fail, with a plain text.
template <class Body, class... Keys>
Command command(std::string_view name, Body body, Keys... keys) {
    return Command{name,
                   {std::string_view(keys)...},
                   [body = std::move(body)](std::span<const std::string> values,
                                            const InstallProgress& progress) {
                       return detail::run_body(body, values, progress,
                                               std::index_sequence_for<Keys...>{});
                   }};
}

// Runs the call `name` with the JSON object text `args_json`. Nothing when no
// command of `commands` has that name (the caller answers with
// command_not_found); else the reply: the body's result, or the
// invalid-arguments error. `progress` goes to the bodies that take it (may be
// empty).
std::optional<CommandResult> dispatch(std::span<const Command> commands, std::string_view name,
                                      std::string_view args_json,
                                      const InstallProgress& progress = {});

}  // namespace quenlet::app
