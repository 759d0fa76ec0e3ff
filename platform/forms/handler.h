#pragma once

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

namespace forms {

// The application's default error display: runs a handler, and when it throws, shows the
// error's text and lets the program go on. The handler stops at the step that threw.
// Returns false when the handler threw.
bool guard(const std::function<void()> &handler);

namespace detail {
// A template of its own, so that the branch not taken is never compiled (clang compiles a
// branch that does not depend on the arguments inside on()).
template<typename Handler, typename... Args>
void runGuarded(const Handler &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<const Handler &, Args...>)
        guard([&] { handler(std::forward<Args>(args)...); });
    else
        guard([&] { handler(); });
}
} // namespace detail

// Connects a signal to a handler that runs through guard(); the signal's arguments are
// passed on when the handler takes them.
template<typename Sender, typename Signal, typename Handler>
QMetaObject::Connection on(Sender *sender, Signal signal, QObject *context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler](auto &&...args) {
        detail::runGuarded(handler, std::forward<decltype(args)>(args)...);
    });
}

} // namespace forms
