#pragma once

#include "codepage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// Reads Paradox tables (versions 3 to 7) as the company's old software left them.
//
// The file is parsed here rather than through pxlib: every count and offset of a header is
// checked against the file before it is trusted, so a damaged table gives an error naming
// what is wrong, never a crash or a half-read table. (Debian's pxlib 0.6.8 aborts on every
// table with an .mb file and, on 64-bit machines, reads an empty Long, Date, Time or
// Autoincrement field as filled; the tests use it as an independent writer instead.)
namespace paradox {

// The field types as the header numbers them.
enum Type : int {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0c,
    Blob = 0x0d,
    FormattedMemo = 0x0e,
    Ole = 0x0f,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

QString typeName(int type);

struct Field
{
    QString name;
    int type = 0;
    int size = 0;   // as the header gives it (for BCD the number of decimals)
    int width = 0;  // bytes in the record
    int offset = 0; // from the start of the record
};

struct Header
{
    int fileVersion = 0; // the header's version byte: 3 (3.0) to 12 (7.x)
    int fileType = 0;
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    qint64 recordCount = 0;
    int codePage = 0; // as the header names it, 0 when it names none
    QList<Field> fields;

    QString version() const; // "3.0", "3.5", "4.x", "5.x", "7.x"
};

// A value the file holds that no calendar can show: a date (or timestamp) before 1 January
// of year 1, which some programs left in their tables. It reads as empty.
struct Emptied
{
    qint64 record = 0; // 0-based
    int field = 0;     // 0-based, in the header's order
    QString what;      // "the date (day -366) lies before 1 January of year 1"
};

class Table
{
public:
    // Reads a table file and the memo file beside it (same name, .mb in any case, if any).
    // codePage overrides the header's; a header naming none means 1254. Throws db::Error.
    // A header saying 1252 over Turkish text is common: see turkishLetters().
    explicit Table(const QString &path, const QString &codePage = {});
    // The same from bytes; `name` names the table in errors.
    Table(const QString &name, const QByteArray &file, const QByteArray &memoFile,
          bool hasMemoFile, const QString &codePage = {});

    const Header &header() const { return m_header; }
    const QString &name() const { return m_name; }
    QString codecName() const { return m_codePage.name(); }
    qint64 size() const { return m_records.size(); }

    // One record in stored order: a null QVariant for an empty field; text as QString,
    // Short/Long/Autoincrement as int, Number/Currency as double, BCD as its decimal text,
    // Logical as bool, Date as QDate, Time as QTime, Timestamp as QDateTime, Bytes as
    // QByteArray, Blob/OLE as their size (qint64), Graphic as the size of its picture.
    // Values no calendar shows read as empty and are added to `emptied`. Throws db::Error
    // on a damaged value.
    QVariantList record(qint64 index, QList<Emptied> *emptied = nullptr) const;

    // When text was read by a code page 1252 the header named (none given), the letters
    // read so far that stand for Turkish ones in 1254 (Ð Ý Þ ð ý þ for Ğ İ Ş ğ ı ş), in the
    // order first met; empty otherwise.
    QString turkishLetters() const { return m_turkishLetters; }
    // What to tell of those letters, naming the option that reads the table right; empty
    // when there are none.
    QString codePageWarning(const QString &option) const;

private:
    void load(const QString &codePage);
    void parseHeader();
    void walkBlocks();
    QVariant value(const Field &field, const uchar *p, qint64 index,
                   QString *emptied) const;
    QByteArray memoBytes(const Field &field, const uchar *p, qint64 index) const;
    [[noreturn]] void fail(const QString &what) const;
    QString text(const QByteArray &bytes) const;

    QString m_name;
    QByteArray m_file;
    QByteArray m_memo;
    bool m_hasMemo = false;
    Header m_header;
    CodePage m_codePage;
    bool m_watchTurkish = false;
    mutable QString m_turkishLetters;
    QList<qint64> m_records; // offset of each record in the file, in stored order
};

} // namespace paradox
