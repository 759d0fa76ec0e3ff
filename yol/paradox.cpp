#include "paradox.h"

#include "platform/db/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <cstring>

namespace paradox {

namespace {

// Day 1 of a Date field is 1 January of year 1: its Julian day number less this.
constexpr qint64 kDateOffset = 1721425;
constexpr qint64 kMsPerDay = 86400000;
constexpr quint32 kGraphicPrefix = 8;

quint16 le16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar *p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

bool allZero(const uchar *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Numbers are kept big-endian with the sign bit flipped, so that bytes sort as numbers;
// all bytes zero is an empty field.
quint64 unsignedBigEndian(const uchar *p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

qint32 long32(const uchar *p) { return qint32(quint32(unsignedBigEndian(p, 4)) ^ 0x80000000u); }

double float64(const uchar *p)
{
    quint64 bits = unsignedBigEndian(p, 8);
    if (bits & (quint64(1) << 63))
        bits &= ~(quint64(1) << 63);
    else
        bits = ~bits; // negative numbers are stored with every bit inverted
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int widthOf(int type, int size)
{
    switch (type) {
    case Date: case Long: case Time: case AutoInc: return 4;
    case Short: return 2;
    case Currency: case Number: case Timestamp: return 8;
    case Logical: return 1;
    case Bcd: return 17;
    case Alpha: case Bytes: return size >= 1 ? size : -1;
    case Memo: case Blob: case FormattedMemo: case Ole: case Graphic: return size >= 10 ? size : -1;
    default: return -1;
    }
}

bool isBlobType(int type)
{
    return type == Memo || type == Blob || type == FormattedMemo || type == Ole || type == Graphic;
}

} // namespace

QString typeName(int type)
{
    switch (type) {
    case Alpha: return QStringLiteral("Alpha");
    case Date: return QStringLiteral("Date");
    case Short: return QStringLiteral("Short");
    case Long: return QStringLiteral("Long Integer");
    case Currency: return QStringLiteral("Currency");
    case Number: return QStringLiteral("Number");
    case Logical: return QStringLiteral("Logical");
    case Memo: return QStringLiteral("Memo");
    case Blob: return QStringLiteral("BLOB");
    case FormattedMemo: return QStringLiteral("Formatted Memo");
    case Ole: return QStringLiteral("OLE");
    case Graphic: return QStringLiteral("Graphic");
    case Time: return QStringLiteral("Time");
    case Timestamp: return QStringLiteral("Timestamp");
    case AutoInc: return QStringLiteral("Autoincrement");
    case Bcd: return QStringLiteral("BCD");
    case Bytes: return QStringLiteral("Bytes");
    default: return QStringLiteral("type 0x%1").arg(type, 2, 16, QLatin1Char('0'));
    }
}

QString Header::version() const
{
    if (fileVersion <= 3)
        return QStringLiteral("3.0");
    if (fileVersion == 4)
        return QStringLiteral("3.5");
    if (fileVersion <= 9)
        return QStringLiteral("4.x");
    if (fileVersion <= 11)
        return QStringLiteral("5.x");
    return QStringLiteral("7.x");
}

Table::Table(const QString &path, const QString &codePage) : m_name(QFileInfo(path).fileName())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    m_file = file.readAll();
    // The memo file shares the table's name; old directories mix letter cases freely.
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QStringList beside = info.dir().entryList(QDir::Files);
    for (const QString &candidate : beside) {
        if (candidate.compare(base + QStringLiteral(".mb"), Qt::CaseInsensitive) == 0) {
            QFile memo(info.dir().filePath(candidate));
            if (!memo.open(QIODevice::ReadOnly))
                throw db::Error(QStringLiteral("Cannot read %1: %2").arg(memo.fileName(), memo.errorString()));
            m_memo = memo.readAll();
            m_hasMemo = true;
            break;
        }
    }
    load(codePage);
}

Table::Table(const QString &name, const QByteArray &file, const QByteArray &memoFile,
             bool hasMemoFile, const QString &codePage)
    : m_name(name), m_file(file), m_memo(memoFile), m_hasMemo(hasMemoFile)
{
    load(codePage);
}

void Table::load(const QString &codePage)
{
    parseHeader();
    const QString wanted = !codePage.isEmpty() ? codePage
                           : m_header.codePage != 0 ? QString::number(m_header.codePage)
                                                    : QStringLiteral("1254");
    m_codePage = CodePage(wanted);
    if (!m_codePage.isValid()) {
        if (!codePage.isEmpty())
            fail(QStringLiteral("code page %1 is unknown").arg(codePage));
        fail(QStringLiteral("its header names code page %1, which is unknown here; give one "
                            "with --codepage").arg(m_header.codePage));
    }
    m_watchTurkish = codePage.isEmpty() && m_header.codePage == 1252;
    // Field names are in the table's code page ("Süre").
    for (Field &f : m_header.fields)
        f.name = text(f.name.toLatin1());
    walkBlocks();
}

void Table::fail(const QString &what) const
{
    throw db::Error(QStringLiteral("%1: %2").arg(m_name, what));
}

QString Table::text(const QByteArray &bytes) const
{
    QString decoded = m_codePage.decode(bytes);
    if (m_watchTurkish) {
        // The letters of 1252 at the places 1254 keeps for Ğ İ Ş ğ ı ş.
        static const QString stand = QStringLiteral("\u00d0\u00dd\u00de\u00f0\u00fd\u00fe");
        for (const QChar c : std::as_const(decoded))
            if (stand.contains(c) && !m_turkishLetters.contains(c))
                m_turkishLetters += c;
    }
    return decoded;
}

QString Table::codePageWarning(const QString &option) const
{
    if (m_turkishLetters.isEmpty())
        return {};
    QStringList letters;
    for (const QChar c : m_turkishLetters)
        letters << c;
    return QStringLiteral("its header names code page 1252, but its text holds %1, which code "
                          "page 1254 has for Turkish letters; if the table is Turkish, give %2")
        .arg(letters.join(QLatin1Char(' ')), option);
}

void Table::parseHeader()
{
    const qint64 fileSize = m_file.size();
    const auto *p = reinterpret_cast<const uchar *>(m_file.constData());
    if (fileSize < 0x58)
        fail(QStringLiteral("the file is truncated (%1 bytes, shorter than a Paradox header)").arg(fileSize));
    Header &h = m_header;
    h.recordSize = le16(p);
    h.headerSize = le16(p + 2);
    h.fileType = p[4];
    h.blockSize = p[5] * 1024;
    h.recordCount = le32(p + 6);
    h.fileVersion = p[0x39];
    const int fieldCount = le16(p + 0x21);
    if (h.fileType != 0 && h.fileType != 2)
        fail(QStringLiteral("not a Paradox table (file type %1: an index or another file)").arg(h.fileType));
    if (h.fileVersion < 3 || h.fileVersion > 12)
        fail(QStringLiteral("unknown Paradox file version %1").arg(h.fileVersion));
    if (h.headerSize < 0x58 || h.headerSize > fileSize)
        fail(QStringLiteral("the header says it is %1 bytes long, the file has %2")
                 .arg(h.headerSize).arg(fileSize));
    if (h.blockSize == 0 || h.blockSize > 32 * 1024)
        fail(QStringLiteral("the header gives no valid block size (%1)").arg(p[5]));
    if (h.recordSize == 0 || fieldCount == 0)
        fail(QStringLiteral("the header gives no fields"));
    // Tables of 4.0 and later carry a second header part, with the code page and the key
    // that marks an encrypted table; the first part's key then reads 0xff00ff00.
    const bool dataHeader = h.fileVersion >= 5;
    if (dataHeader && h.headerSize < 0x78)
        fail(QStringLiteral("the header is too short (%1 bytes) for its version").arg(h.headerSize));
    const quint32 key = le32(p + 0x25);
    if ((key != 0 && key != 0xff00ff00u) || (dataHeader && le32(p + 0x5c) != 0))
        fail(QStringLiteral("the table is password protected (encrypted); remove the password in "
                            "Paradox first"));
    h.codePage = dataHeader ? le16(p + 0x6a) : 0;
    const int infoAt = dataHeader ? 0x78 : 0x58;
    // After the types and sizes: a table name pointer and one pointer per field name (run-time
    // values, four bytes each), the table name, then the field names.
    const qint64 namesAt = infoAt + 2 * fieldCount + 4 + 4 * qint64(fieldCount)
                           + (h.fileVersion >= 12 ? 261 : 79);
    if (namesAt > h.headerSize)
        fail(QStringLiteral("the header is too short for its %1 fields").arg(fieldCount));
    int offset = 0;
    qint64 at = namesAt;
    for (int i = 0; i < fieldCount; ++i) {
        Field f;
        f.type = p[infoAt + 2 * i];
        f.size = p[infoAt + 2 * i + 1];
        f.width = widthOf(f.type, f.size);
        if (f.width < 0)
            fail(QStringLiteral("field %1 has an unknown type or size (%2, %3)")
                     .arg(i + 1).arg(typeName(f.type)).arg(f.size));
        f.offset = offset;
        offset += f.width;
        const qint64 end = m_file.indexOf('\0', at);
        if (end < 0 || end >= h.headerSize)
            fail(QStringLiteral("the header is truncated in the name of field %1").arg(i + 1));
        // Kept as bytes until the code page is known.
        f.name = QString::fromLatin1(m_file.constData() + at, end - at);
        at = end + 1;
        h.fields << f;
    }
    if (offset != h.recordSize)
        fail(QStringLiteral("the fields take %1 bytes, the header says a record has %2")
                 .arg(offset).arg(h.recordSize));
}

void Table::walkBlocks()
{
    const Header &h = m_header;
    const auto *p = reinterpret_cast<const uchar *>(m_file.constData());
    const qint64 fileSize = m_file.size();
    const int fileBlocks = le16(p + 0x0c);
    const int firstBlock = le16(p + 0x0e);
    if (h.headerSize + qint64(fileBlocks) * h.blockSize > fileSize)
        fail(QStringLiteral("the header counts %1 blocks of %2 bytes, the file holds only %3 "
                            "(truncated?)")
                 .arg(fileBlocks).arg(h.blockSize).arg((fileSize - h.headerSize) / h.blockSize));
    const int capacity = (h.blockSize - 6) / h.recordSize;
    QSet<int> seen;
    for (int block = firstBlock; block != 0 && h.recordCount > 0;) {
        if (block > fileBlocks)
            fail(QStringLiteral("a block chain points to block %1, the file has %2").arg(block).arg(fileBlocks));
        if (seen.contains(block))
            fail(QStringLiteral("the block chain loops (block %1 comes twice)").arg(block));
        seen.insert(block);
        const qint64 start = h.headerSize + qint64(block - 1) * h.blockSize;
        const int next = le16(p + start);
        const int lastOffset = qint16(le16(p + start + 4));
        if (lastOffset % h.recordSize != 0 || lastOffset / h.recordSize + 1 > capacity
            || lastOffset < -h.recordSize)
            fail(QStringLiteral("block %1 claims an impossible number of records").arg(block));
        const int count = lastOffset / h.recordSize + 1;
        if (m_records.size() + count > h.recordCount)
            fail(QStringLiteral("the blocks hold more records than the header's %1").arg(h.recordCount));
        for (int i = 0; i < count; ++i)
            m_records << start + 6 + qint64(i) * h.recordSize;
        block = next;
    }
    if (m_records.size() != h.recordCount)
        fail(QStringLiteral("the header says %1 records, the blocks hold %2")
                 .arg(h.recordCount).arg(m_records.size()));
}

QVariantList Table::record(qint64 index, QList<Emptied> *emptied) const
{
    const auto *p = reinterpret_cast<const uchar *>(m_file.constData()) + m_records.at(index);
    QVariantList values;
    values.reserve(m_header.fields.size());
    for (int i = 0; i < m_header.fields.size(); ++i) {
        const Field &f = m_header.fields.at(i);
        QString why;
        values << value(f, p + f.offset, index, &why);
        if (!why.isEmpty() && emptied)
            emptied->append({index, i, why});
    }
    return values;
}

QVariant Table::value(const Field &f, const uchar *p, qint64 index, QString *emptied) const
{
    const auto damaged = [&](const QString &what) {
        fail(QStringLiteral("record %1, field %2: %3").arg(index + 1).arg(f.name, what));
    };
    if (isBlobType(f.type)) {
        const quint32 length = le32(p + f.width - 6);
        if (length == 0)
            return {};
        if (f.type == Memo || f.type == FormattedMemo) {
            QByteArray bytes = memoBytes(f, p, index);
            while (bytes.endsWith('\0'))
                bytes.chop(1);
            return text(bytes);
        }
        if (f.type == Graphic) {
            // The picture follows a prefix of eight bytes the length counts too.
            if (length < kGraphicPrefix)
                damaged(QStringLiteral("the graphic (%1 bytes) is shorter than its prefix").arg(length));
            return qint64(length - kGraphicPrefix);
        }
        return qint64(length);
    }
    if (allZero(p, f.width))
        return {};
    const auto beforeYearOne = [&](const QString &what) {
        *emptied = QStringLiteral("%1 lies before 1 January of year 1").arg(what);
        return QVariant();
    };
    switch (f.type) {
    case Alpha: {
        const auto *end = static_cast<const uchar *>(std::memchr(p, 0, size_t(f.width)));
        return text(QByteArray(reinterpret_cast<const char *>(p), end ? int(end - p) : f.width));
    }
    case Bytes: return QByteArray(reinterpret_cast<const char *>(p), f.width);
    case Short: return int(qint16(quint16(unsignedBigEndian(p, 2)) ^ 0x8000u));
    case Long:
    case AutoInc: return int(long32(p));
    case Currency:
    case Number: return float64(p);
    case Logical: return (p[0] & 0x7f) != 0;
    case Date: {
        const qint64 day = long32(p);
        if (day < 1)
            return beforeYearOne(QStringLiteral("the date (day %1)").arg(day));
        const QDate date = QDate::fromJulianDay(day + kDateOffset);
        if (!date.isValid() || date.year() > 9999)
            damaged(QStringLiteral("the date (day %1) is outside the calendar").arg(day));
        return date;
    }
    case Time: {
        const qint64 ms = long32(p);
        if (ms < 0 || ms >= kMsPerDay)
            damaged(QStringLiteral("the time (%1 ms) is outside the day").arg(ms));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    case Timestamp: {
        const double ms = float64(p);
        const double days = std::floor(ms / kMsPerDay);
        if (!std::isfinite(ms) || days > 3652059)
            damaged(QStringLiteral("the timestamp is outside the calendar"));
        if (days < 1)
            return beforeYearOne(QStringLiteral("the timestamp (day %1)").arg(days, 0, 'f', 0));
        const QDate date = QDate::fromJulianDay(qint64(days) + kDateOffset);
        const int rest = int(std::llround(ms - days * kMsPerDay)) % int(kMsPerDay);
        return QDateTime(date, QTime::fromMSecsSinceStartOfDay(rest), Qt::UTC);
    }
    case Bcd: {
        // The first byte: 0x80 for a positive number, 0x40 for a value at all, and the
        // count of decimals; then 32 decimal digits, the field's size of them after the
        // point, inverted in a negative number. An empty field may keep its count of
        // decimals (06 00 … 00).
        if ((p[0] & 0xc0) == 0)
            return {};
        const bool negative = !(p[0] & 0x80);
        QString digits;
        for (int i = 2; i < 34; ++i) {
            int d = (i % 2 == 0) ? (p[i / 2] >> 4) : (p[i / 2] & 0x0f);
            if (negative)
                d = 0x0f - d;
            if (d > 9)
                damaged(QStringLiteral("the BCD number holds a nibble that is no digit"));
            digits += QChar(u'0' + d);
        }
        const int decimals = qBound(0, f.size, 32);
        QString whole = digits.left(32 - decimals);
        QString fraction = digits.right(decimals);
        while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
            whole.remove(0, 1);
        if (whole.isEmpty())
            whole = QStringLiteral("0");
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        QString out = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
        if (negative && out != QLatin1String("0"))
            out.prepend(QLatin1Char('-'));
        return out;
    }
    default: damaged(QStringLiteral("unknown type")); return {};
    }
}

// The last ten bytes of a blob field point into the .mb file: an offset whose low byte is the
// slot in a block of small blobs (0xff for a block of its own), the length, a change count.
// The bytes before them hold the start of a memo, which is all of it when it fits.
QByteArray Table::memoBytes(const Field &f, const uchar *p, qint64 index) const
{
    const auto damaged = [&](const QString &what) {
        fail(QStringLiteral("record %1, field %2: %3").arg(index + 1).arg(f.name, what));
    };
    const int leader = f.width - 10;
    const quint32 pointer = le32(p + leader);
    const quint32 length = le32(p + leader + 4);
    if (length <= quint32(leader) && pointer == 0)
        return QByteArray(reinterpret_cast<const char *>(p), int(length));
    if (!m_hasMemo)
        damaged(QStringLiteral("the memo lies in the .mb file, which is missing"));
    const qint64 memoSize = m_memo.size();
    const auto *m = reinterpret_cast<const uchar *>(m_memo.constData());
    const qint64 block = pointer & 0xffffff00u;
    const int slot = int(pointer & 0xff);
    if (block == 0 || block % 4096 != 0 || block + 4096 > memoSize)
        damaged(QStringLiteral("the memo pointer (%1) is past the end of the .mb file (%2 bytes)")
                    .arg(block).arg(memoSize));
    qint64 start = 0;
    qint64 limit = 0;
    if (slot == 0xff) {
        if (m[block] != 2)
            damaged(QStringLiteral("the memo pointer does not lead to a memo block"));
        if (le32(m + block + 3) != length)
            damaged(QStringLiteral("the memo's length differs from its block's"));
        start = block + 9;
        limit = block + qint64(le16(m + block + 1)) * 4096;
    } else {
        if (m[block] != 3 || slot >= 64)
            damaged(QStringLiteral("the memo pointer does not lead to a memo block"));
        const uchar *entry = m + block + 12 + 5 * slot;
        if (entry[0] == 0)
            damaged(QStringLiteral("the memo pointer leads to an empty slot"));
        start = block + qint64(entry[0]) * 16;
        limit = block + 4096;
    }
    if (start + length > limit || start + length > memoSize)
        damaged(QStringLiteral("the memo (%1 bytes) runs past its block or the .mb file's end").arg(length));
    return QByteArray(reinterpret_cast<const char *>(m + start), int(length));
}

} // namespace paradox
