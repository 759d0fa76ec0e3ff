#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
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

// The text decoder for a code page given as a number ("1254", "857") or a name
// ("cp1254", "windows-1254", "IBM857"); an invalid decoder when there is none.
QStringDecoder decoderFor(const QString &codePage);
// The decoder's name of a code page, "windows-1254" for "1254"; empty when unknown.
QString codecNameFor(const QString &codePage);

class Table
{
public:
    // Reads a table file and the memo file beside it (same name, .mb in any case, if any).
    // codePage overrides the header's; a header naming none means 1254. Throws db::Error.
    explicit Table(const QString &path, const QString &codePage = {});
    // The same from bytes; `name` names the table in errors.
    Table(const QString &name, const QByteArray &file, const QByteArray &memoFile,
          bool hasMemoFile, const QString &codePage = {});

    const Header &header() const { return m_header; }
    const QString &name() const { return m_name; }
    QString codecName() const { return m_codecName; }
    qint64 size() const { return m_records.size(); }

    // One record in stored order: a null QVariant for an empty field; text as QString,
    // Short/Long/Autoincrement as int, Number/Currency as double, BCD as its decimal text,
    // Logical as bool, Date as QDate, Time as QTime, Timestamp as QDateTime, Bytes as
    // QByteArray, Blob/OLE/Graphic as their size (qint64). Throws db::Error on a damaged value.
    QVariantList record(qint64 index) const;

private:
    void load(const QString &codePage);
    void parseHeader();
    void walkBlocks();
    QVariant value(const Field &field, const uchar *p, qint64 index) const;
    QByteArray memoBytes(const Field &field, const uchar *p, qint64 index) const;
    [[noreturn]] void fail(const QString &what) const;
    QString text(const QByteArray &bytes) const;

    QString m_name;
    QByteArray m_file;
    QByteArray m_memo;
    bool m_hasMemo = false;
    Header m_header;
    QString m_codecName;
    mutable QStringDecoder m_decoder;
    QList<qint64> m_records; // offset of each record in the file, in stored order
};

} // namespace paradox
