#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Writes Paradox tables for the tests, from the published file layout: a header with the
// field list, a chain of data blocks, and for memos and blobs an .mb file beside the table.
namespace paradoxfixture {

struct FieldSpec
{
    QString name;
    int type = 0; // paradox::Type
    int size = 0; // Alpha, Bytes, blobs: bytes; BCD: decimals; others: ignored
};

// A value of a record: a null QVariant is an empty field. Text is a QString (encoded with
// the table's codec) or a QByteArray (written as it is); Date a QDate, or an int written as
// the raw day number; Time a QTime, or an int written as raw milliseconds; Timestamp a
// QDateTime, or a double written as raw milliseconds; BCD a decimal QString, or a QByteArray
// of its 17 stored bytes; Blob/OLE/Graphic/Bytes a QByteArray (a Graphic's picture, stored after the prefix
// Paradox puts before it).
struct TableSpec
{
    QList<FieldSpec> fields;
    QList<QVariantList> records;
    int fileVersion = 12; // 3 (3.0) ... 9 (4.x), 12 (7.x)
    int codePage = 1254;  // as the header names it; 0: none
    QString codec = QStringLiteral("windows-1254"); // how text is written
    int blockKb = 2;
    bool keyed = false;
};

struct Files
{
    QByteArray table;
    QByteArray memo; // empty when no value needs the .mb file
};

Files build(const TableSpec &spec);

// Writes DIR/NAME and, when needed, DIR/<NAME with .mb>; returns the table's path.
QString write(const QString &dir, const QString &fileName, const TableSpec &spec);

// The file offset of a data block (1-based) of a built table.
qint64 blockOffset(const QByteArray &table, int block);

// The six tables of the company, with the text and the seat count asked for.
struct Company
{
    int seats = 3;
    QString branchPassword = QStringLiteral("x"); // of the first branch; others have none or "gizli"
    bool dosTrips = true; // sefer.DB in code page 857, as its header says; else 1254
};
// Writes hatlar.db, sefer.DB, durum.DB, sube.db, calisan.DB and oto.db (names in mixed case).
void writeCompany(const QString &dir, const Company &company = {});

// A table written by pxlib, another program than ours: Alpha, Short, Long Integer, Number,
// Logical, Date, Time and BCD fields, values as for build(), text as code page 1254 bytes.
QString writeWithPxlib(const QString &dir, const QString &fileName, const TableSpec &spec);
// A few records of each of those types, an empty one among them.
TableSpec pxlibSample();

} // namespace paradoxfixture
