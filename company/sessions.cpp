/*
 * Keeps sessions as rows of the table oturum under the hex form of the caller's key, with their
 * end as UTC text of fixed width, so that comparing the texts in SQL compares the times.
 */
#include "sessions.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace sessions {

namespace {

QString stamp(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString hex(const QByteArray &key)
{
    return QString::fromLatin1(key.toHex());
}

} // namespace

void save(db::Database &store, const QByteArray &key, const Kept &session)
{
    store.transaction([&] {
        store.exec(QStringLiteral("DELETE FROM oturum WHERE bitis<=? OR anahtar=?"),
                   {stamp(QDateTime::currentDateTimeUtc()), hex(key)})
            .finish();
        store.exec(QStringLiteral("INSERT INTO oturum (anahtar, sube, bitis) VALUES (?,?,?)"),
                   {hex(key), session.branch, stamp(session.expires)})
            .finish();
    });
}

std::optional<Kept> load(db::Database &store, const QByteArray &key)
{
    // An expired row is still returned until a save drops it, so the caller has to compare
    // expires.
    QSqlQuery q = store.exec(QStringLiteral("SELECT sube, bitis FROM oturum WHERE anahtar=?"),
                             {hex(key)});
    std::optional<Kept> kept;
    if (q.next()) {
        QDateTime expires = QDateTime::fromString(q.value(1).toString(), Qt::ISODate);
        // The stored text carries no zone; this marks it as UTC without shifting the hour.
        expires.setTimeSpec(Qt::UTC);
        kept = Kept{q.value(0).toString(), expires};
    }
    q.finish();
    return kept;
}

void remove(db::Database &store, const QByteArray &key)
{
    store.exec(QStringLiteral("DELETE FROM oturum WHERE anahtar=?"), {hex(key)}).finish();
}

} // namespace sessions
