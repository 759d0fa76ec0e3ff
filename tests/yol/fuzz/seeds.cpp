// Writes the starting inputs of the Paradox reader's fuzz target into a directory: the
// fixture tables of the tests, each as the target reads it (table length, table, .mb file).

#include "paradoxfixture.h"

#include "yol/paradox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeSeed(const QString &dir, const QString &name, const QByteArray &table, const QByteArray &memo)
{
    if (table.size() > 0xffff)
        return false;
    QByteArray input;
    input.append(char(table.size() & 0xff)).append(char(table.size() >> 8)).append(table).append(memo);
    QFile f(QDir(dir).filePath(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(input) == input.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: paradox_fuzz_seeds DIRECTORY\n");
        return 2;
    }
    const QString out = app.arguments().at(1);
    QDir().mkpath(out);
    QTemporaryDir work;
    paradoxfixture::writeCompany(work.path(), {40, QStringLiteral("x")});
    paradoxfixture::writeWithPxlib(work.path(), QStringLiteral("pxlib.db"), paradoxfixture::pxlibSample());
    bool ok = true;
    for (const QString &name : QDir(work.path()).entryList({QStringLiteral("*.db")}, QDir::Files))
        ok = writeSeed(out, name, readAll(QDir(work.path()).filePath(name)), {}) && ok;

    using namespace paradox;
    paradoxfixture::TableSpec t;
    t.fields = {{QStringLiteral("A"), Alpha, 8},  {QStringLiteral("S"), Short, 0},
                {QStringLiteral("N"), Number, 0}, {QStringLiteral("B"), Bcd, 2},
                {QStringLiteral("L"), Logical, 0}, {QStringLiteral("T"), Timestamp, 0},
                {QStringLiteral("M"), Memo, 12},  {QStringLiteral("F"), FormattedMemo, 11},
                {QStringLiteral("G"), Graphic, 10}, {QStringLiteral("Y"), Bytes, 2}};
    t.blockKb = 1;
    t.records = {{QStringLiteral("bir"), 1, 1.5, QStringLiteral("-1.25"), true,
                  QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC), QStringLiteral("kısa"),
                  QString(300, QLatin1Char('m')), QByteArray(3000, 'g'), QByteArray("\x01\x02", 2)},
                 QVariantList(10)};
    const paradoxfixture::Files all = paradoxfixture::build(t);
    ok = writeSeed(out, QStringLiteral("everytype"), all.table, all.memo) && ok;
    t.fileVersion = 3;
    const paradoxfixture::Files old = paradoxfixture::build(t);
    ok = writeSeed(out, QStringLiteral("version3"), old.table, old.memo) && ok;
    return ok ? 0 : 1;
}
