#include "tempstore.h"

#include "platform/db/alias.h"

namespace testing_support {

TempStore::TempStore()
{
    m_oldYol = qgetenv("TIRVANA_YOL");
    db::Database::closeAll();
    const db::StoreLocation where = db::locationFromUrl(m_dir.path());
    db::Dialect::forKind(where.kind)->createStore(where);
    qputenv("TIRVANA_YOL", m_dir.path().toUtf8());
}

TempStore::~TempStore()
{
    db::Database::closeAll();
    if (m_oldYol.isEmpty())
        qunsetenv("TIRVANA_YOL");
    else
        qputenv("TIRVANA_YOL", m_oldYol);
}

void TempStore::exec(const QStringList &statements)
{
    for (const QString &s : statements)
        db().exec(s).finish();
}

} // namespace testing_support
