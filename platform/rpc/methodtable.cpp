#include "methodtable.h"

namespace rpc {

void MethodTable::add(const QString &name, Method method, Access access)
{
    m_entries[name] = {access, std::move(method), {}};
}

void MethodTable::addDeferred(const QString &name, DeferredMethod method, Access access)
{
    m_entries[name] = {access, {}, std::move(method)};
}

const MethodTable::Entry &MethodTable::find(const QString &name, const Caller &caller) const
{
    const auto it = m_entries.find(name);
    // Before login no method is named to a stranger, found or not.
    if (caller.branch.isEmpty() && (it == m_entries.end() || it->second.access != Access::Anyone))
        throw RpcError(ErrorCode::NotAuthenticated, QStringLiteral("Not logged in: call session.login first"));
    if (it == m_entries.end())
        throw RpcError(ErrorCode::MethodNotFound, QStringLiteral("Method not found: %1").arg(name));
    return it->second;
}

} // namespace rpc
