#pragma once

#include "jsonrpc.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>

namespace rpc {

// Who calls a method: a connection (unique for the server's life), the address it came
// from, and the branch it logged in as (empty before).
struct Caller
{
    quint64 connection = 0;
    QString address;
    QString branch;
};

// Every method the server answers, the protocol's own and the program's, by name: who may
// call it and how it is answered. A method throws RpcError (or std::exception: a server
// error) with what the client is to read.
class MethodTable
{
public:
    enum class Access {
        Anyone,   // before login too
        LoggedIn, // everything else
    };
    using Method = std::function<QJsonValue(const Caller &caller, const QJsonObject &params)>;
    // A method answered later: it calls finish once, with a function that returns the result
    // or throws.
    using Finish = std::function<void(std::function<QJsonValue()> outcome)>;
    using DeferredMethod = std::function<void(const Caller &caller, const QJsonObject &params, Finish finish)>;

    struct Entry
    {
        Access access = Access::LoggedIn;
        Method method;
        DeferredMethod deferred;
    };

    void add(const QString &name, Method method, Access access = Access::LoggedIn);
    void addDeferred(const QString &name, DeferredMethod method, Access access = Access::LoggedIn);
    // The entry of a method a caller may call; throws MethodNotFound, or NotAuthenticated
    // for a logged-in method before login.
    const Entry &find(const QString &name, const Caller &caller) const;
    bool has(const QString &name) const { return m_entries.count(name) > 0; }

private:
    std::map<QString, Entry> m_entries;
};

} // namespace rpc
