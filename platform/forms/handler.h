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

// Connects a signal to a handler that runs through guard(); the signal's arguments are
// passed on when the handler takes them.
template<typename Sender, typename Signal, typename Handler>
QMetaObject::Connection on(Sender *sender, Signal signal, QObject *context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler](auto &&...args) {
        guard([&] {
            if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    });
}

} // namespace forms
