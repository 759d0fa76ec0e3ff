// The protocol's object and provider methods, entries of the server's method table.
#include "objectserver.h"

#include "platform/provider/provider.h"

#include <QJsonArray>

namespace rpc {

// The handle is looked up in the caller's own session, so a number given out on another connection
// is unknown here. The reference holds until the entry is erased by a release, a logout or the end
// of the connection.
ServerObject &ObjectServer::objectOf(Session &session, const QJsonObject &params)
{
    const int handle = intParam(params, "object");
    const auto it = session.objects.find(handle);
    if (it == session.objects.end())
        throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown object %1").arg(handle));
    return *it->second;
}

// Two failures are kept apart. A handle never given out, or already released, is unknown; a handle
// whose entry is still there but whose pointer has gone null belonged to an object that has since
// been destroyed. Such an entry stays in the map until the client releases it or the session drops
// its providers.
provider::Provider &ObjectServer::providerOf(Session &session, const QJsonObject &params)
{
    const int handle = intParam(params, "provider");
    const auto it = session.providers.find(handle);
    if (it == session.providers.end())
        throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown provider %1").arg(handle));
    if (!it->second)
        throw RpcError(ErrorCode::ServerError,
                       QStringLiteral("Invalid provider. Provider was freed by the application server"));
    return *it->second;
}

// Shared by object.release, session.logout and the closing of a connection. It erases from
// session.objects, so a caller that walks that map must copy the handles first.
void ObjectServer::releaseObject(Session &session, int handle)
{
    const auto it = session.objects.find(handle);
    if (it == session.objects.end())
        throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown object %1").arg(handle));
    // The object leaves the map before it is destroyed, so whatever its destructor sets off can no
    // longer find it by its handle, and the iterator is used up before any other code runs.
    std::unique_ptr<ServerObject> object = std::move(it->second);
    session.objects.erase(it);
    object.reset(); // its providers go with it; handles to them now answer "Invalid provider"
    --m_objectCount;
    log(QStringLiteral("Object %1 of %2 released; %3 live").arg(handle).arg(peerOf(session)).arg(m_objectCount),
        QtInfoMsg);
    // The count covers the whole server, not this session, and is lowered before the signals: a
    // slot that asks objectCount() sees the new value.
    Q_EMIT objectCountChanged(m_objectCount);
    if (m_objectCount == 0)
        Q_EMIT lastObjectReleased();
}

// A count from 0 up to the cap goes to the provider as it is, and -1 means all that remain. With a
// cap of 500, a count of 501 is refused before anything is read, while -1 asks for 501 rows to
// find out whether 500 were enough.
QJsonObject ObjectServer::getRecords(provider::Provider &p, int count, bool metadata)
{
    const int cap = limits().maxRecordsPerFetch;
    if (count < -1)
        throw RpcError(ErrorCode::InvalidParams, QStringLiteral("count is -1 (all) or a number of records"));
    const QString fewer = QStringLiteral("at most %1 records per fetch (setting maxRecordsPerFetch): "
                                         "fetch them in parts with a count").arg(cap);
    if (count > cap)
        throw RpcError(ErrorCode::LimitReached, QStringLiteral("Too many records asked for: %1").arg(fewer));
    if (count >= 0)
        return p.getRecords(count, metadata);
    // All that remain, unless they are more than the cap: then nothing is sent and the
    // fetch starts again from the first record.
    QJsonObject packet = p.getRecords(cap + 1, metadata);
    // The one extra row is the test: with a cap of 500, 500 rows back are all there was and are
    // sent, 501 prove that there are more. A packet without rows counts as empty and passes.
    if (packet.value(QLatin1String("rows")).toArray().size() > cap) {
        // Without the reset the next fetch would carry on behind rows that were read here but
        // never reached the client.
        p.reset();
        throw RpcError(ErrorCode::LimitReached, QStringLiteral("More records than %1").arg(fewer));
    }
    return packet;
}

void ObjectServer::addObjectMethods()
{
    // The class is named by progid or clsid, compared without regard to case; when both are given
    // the progid decides and the clsid is not read. The limit is checked before the factory runs,
    // and a handle is taken only once the object exists, so a failed creation uses up no number.
    m_methods.add(QStringLiteral("object.create"), [this](const Caller &caller, const QJsonObject &params) {
        Session &session = sessionOf(caller);
        const bool byProgId = params.contains(QLatin1String("progid"));
        const QString name = byProgId ? stringParam(params, "progid") : stringParam(params, "clsid");
        const bool known = byProgId ? name.compare(m_library.progId(), Qt::CaseInsensitive) == 0
                                    : name.compare(m_library.clsid(), Qt::CaseInsensitive) == 0;
        if (!known)
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Class not registered: %1").arg(name));
        const int most = limits().maxObjectsPerConnection;
        // The check comes before the insertion: with a limit of 3, the third creation finds 2
        // objects and passes, the fourth finds 3 and is refused.
        if (int(session.objects.size()) >= most) {
            const QString text = QStringLiteral("At most %1 objects per connection (setting maxObjectsPerConnection)")
                                     .arg(most);
            log(QStringLiteral("Refused to %1: %2").arg(peerOf(session), text));
            throw RpcError(ErrorCode::LimitReached, text);
        }
        std::unique_ptr<ServerObject> object;
        try {
            object = m_factory(caller);
        } catch (const std::exception &e) {
            QString text = QString::fromUtf8(e.what());
            // The log, the creation error handler and the client all get the same sentence, closed
            // with a full stop: "Disk full" becomes "Disk full.".
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            log(QStringLiteral("Could not create an object for %1: %2").arg(peerOf(session), text), QtCriticalMsg);
            if (m_onCreationError)
                m_onCreationError(text);
            // Thrown as an RpcError, which pump() passes on without logging, so the failure logged
            // above does not appear a second time.
            throw RpcError(ErrorCode::ServerError, text);
        }
        // Objects and providers draw on one counter, so creating an object, getting a provider and
        // creating another object gives 1, 2 and 3. It is not set back at logout, so an old handle
        // never comes to mean something new on the same connection.
        const int handle = session.nextHandle++;
        session.objects.emplace(handle, std::move(object));
        ++m_objectCount;
        log(QStringLiteral("Object %1 created for %2; %3 live").arg(handle).arg(peerOf(session)).arg(m_objectCount),
            QtInfoMsg);
        Q_EMIT objectCountChanged(m_objectCount);
        return QJsonObject{{QStringLiteral("object"), handle}};
    });
    m_methods.add(QStringLiteral("object.get"), [this](const Caller &caller, const QJsonObject &params) {
        Session &session = sessionOf(caller);
        ServerObject &object = objectOf(session, params);
        QString name;
        if (params.contains(QLatin1String("dispid"))) {
            name = m_library.nameOfDispid(intParam(params, "dispid"));
            if (name.isEmpty())
                throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Unknown DISPID %1").arg(intParam(params, "dispid")));
        } else {
            name = stringParam(params, "name");
            if (m_library.dispidOf(name) < 0)
                throw RpcError(ErrorCode::InvalidParams, QStringLiteral("Unknown name %1").arg(name));
            // Going through the DISPID and back gives the name as the library holds it, so
            // property() is asked in the same words whichever way the client named the member.
            name = m_library.nameOfDispid(m_library.dispidOf(name));
        }
        // Handles of freed providers count too: the client releases what it no longer uses.
        const int most = limits().maxProvidersPerConnection;
        if (int(session.providers.size()) >= most) {
            const QString text = QStringLiteral("At most %1 provider handles per connection "
                                                "(setting maxProvidersPerConnection): release some")
                                     .arg(most);
            log(QStringLiteral("Refused to %1: %2").arg(peerOf(session), text));
            throw RpcError(ErrorCode::LimitReached, text);
        }
        provider::Provider *p = object.property(name);
        if (!p)
            throw RpcError(ErrorCode::InternalError, QStringLiteral("No provider %1").arg(name));
        const int handle = session.nextHandle++;
        // The session does not own the provider. The QPointer turns null when the provider is
        // deleted, which is how providerOf() notices it. Asking for the same name again adds
        // another handle, which counts towards the limit as well.
        session.providers.emplace(handle, QPointer<provider::Provider>(p));
        return QJsonObject{{QStringLiteral("provider"), handle}};
    });
    m_methods.add(QStringLiteral("object.providerNames"), [this](const Caller &caller, const QJsonObject &params) {
        // Called for its check alone: an unknown handle throws. The names come from the library
        // and are the same for every object.
        objectOf(sessionOf(caller), params);
        return QJsonArray::fromStringList(m_library.memberNames());
    });
    m_methods.add(QStringLiteral("object.release"), [this](const Caller &caller, const QJsonObject &params) {
        releaseObject(sessionOf(caller), intParam(params, "object"));
        return QJsonObject{};
    });
}

void ObjectServer::addProviderMethods()
{
    // Wraps a body so that the handle is turned into a live provider first; a bad handle throws
    // before the body runs. The body is copied into the table's entry because this helper ends
    // with the function.
    const auto add = [this](const char *name, auto body) {
        m_methods.add(QLatin1String(name), [this, body](const Caller &caller, const QJsonObject &params) -> QJsonValue {
            return body(providerOf(sessionOf(caller), params), params);
        });
    };
    // Registered without the helper above, which would refuse a handle whose provider has gone,
    // and those are handles a client must be able to give back. Only the entry is erased; the
    // provider itself is left alone.
    m_methods.add(QStringLiteral("provider.release"), [this](const Caller &caller, const QJsonObject &params) {
        const int handle = intParam(params, "provider");
        if (!sessionOf(caller).providers.erase(handle))
            throw RpcError(ErrorCode::UnknownHandle, QStringLiteral("Unknown provider %1").arg(handle));
        return QJsonObject{};
    });
    add("provider.getRecords", [this](provider::Provider &p, const QJsonObject &params) {
        const int count = intParam(params, "count");
        const bool metadata = boolParam(params, "metadata", false);
        // New parameter values and the fetch in one request: a workstation's usual read.
        if (params.contains(QLatin1String("params")))
            p.setParams(objectParam(params, "params"));
        // The new parameter values are already set when the count is checked, so a request refused
        // for its count still leaves them in force.
        return getRecords(p, count, metadata);
    });
    add("provider.getMetaData", [](provider::Provider &p, const QJsonObject &) {
        return QJsonObject{{QStringLiteral("metadata"), p.getMetaData()}};
    });
    add("provider.getParams", [](provider::Provider &p, const QJsonObject &) { return p.getParams(); });
    add("provider.setParams", [](provider::Provider &p, const QJsonObject &params) {
        p.setParams(objectParam(params, "params"));
        return QJsonObject{};
    });
    add("provider.applyUpdates", [](provider::Provider &p, const QJsonObject &params) {
        // Checked before the delta is read: -1, 0 and above go on to the provider, -2 and below
        // are refused.
        const int maxErrors = intParam(params, "maxErrors");
        if (maxErrors < -1)
            throw RpcError(ErrorCode::InvalidParams, QStringLiteral("maxErrors is -1 (any) or a number of errors"));
        return p.applyUpdates(arrayParam(params, "delta"), maxErrors);
    });
    add("provider.reset", [](provider::Provider &p, const QJsonObject &) {
        p.reset();
        return QJsonObject{};
    });
}

} // namespace rpc
