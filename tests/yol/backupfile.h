#pragma once

#include <QString>
#include <QStringList>

namespace yoltest {

// A SQLite file opened read-only through Qt's driver, so that reading it neither turns on a
// write-ahead log nor writes anything: a backup is looked at as it was made.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Every row of a statement, its values joined by '|'; "error: …" when it fails.
    QStringList rows(const QString &sql);

private:
    QString m_connection;
};

// Damages a store the way a bad disk or a careless tool might, yet it still opens: the
// definition of its index durum_seat no longer matches what the index holds.
void damageSeatIndex(const QString &path);

} // namespace yoltest
