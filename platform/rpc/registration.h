#pragma once

#include "typelibrary.h"

#include <QString>

namespace rpc {

// The keys a client looks a local server up by, kept in one INI file,
// $XDG_CONFIG_HOME/tirvana/registry.ini, grouped as the class registry keys are.
class Registration
{
public:
    static QString defaultPath();

    explicit Registration(QString path = defaultPath()) : m_path(std::move(path)) {}

    // Writes every key for the class; throws "Error creating system registry entry" when the
    // file cannot be written.
    void registerServer(const TypeLibrary &library, const QString &programPath, const QString &endpoint);
    // Removes the keys; throws "Error removing system registry entry" when the file keeps them.
    void unregisterServer(const TypeLibrary &library);

    // What a client reads: the program registered for a ProgID and its endpoint.
    struct Entry
    {
        QString clsid;
        QString program;
        QString endpoint;
    };
    std::optional<Entry> lookup(const QString &progIdOrClsid) const;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace rpc
