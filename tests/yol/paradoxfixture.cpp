#include "paradoxfixture.h"

#include "yol/paradox.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTime>

#include <cstring>
#include <stdexcept>

extern "C" {
#include <paradox.h>
}

namespace paradoxfixture {

namespace {

constexpr qint64 kDateOffset = 1721425;

void putLe16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char((v >> 8) & 0xff);
}

void putLe32(QByteArray &b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

void putBigEndian(uchar *p, quint64 v, int n)
{
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        p[i] = uchar(v & 0xff);
}

void putDouble(uchar *p, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    if (bits & (quint64(1) << 63))
        bits = ~bits;
    else
        bits |= quint64(1) << 63;
    putBigEndian(p, bits, 8);
}

int widthOf(const FieldSpec &f)
{
    switch (f.type) {
    case paradox::Date: case paradox::Long: case paradox::Time: case paradox::AutoInc: return 4;
    case paradox::Short: return 2;
    case paradox::Currency: case paradox::Number: case paradox::Timestamp: return 8;
    case paradox::Logical: return 1;
    case paradox::Bcd: return 17;
    default: return f.size;
    }
}

// The .mb file: a header block, then blocks of small blobs (up to 64 each) and blocks that
// each hold one large blob.
class MemoFile
{
public:
    MemoFile() : m_bytes(4096, '\0')
    {
        putLe16(m_bytes, 1, 1);
    }

    // Where the blob went, as a record points to it.
    quint32 add(const QByteArray &blob)
    {
        if (blob.size() < 2048) {
            const int chunks = (blob.size() + 15) / 16;
            if (m_small < 0 || m_slot == 64 || m_free + chunks > 256) {
                m_small = newBlock(1);
                m_bytes[m_small] = 3;
                m_slot = 0;
                m_free = 21; // past the block header and its 64 slot entries
            }
            const qint64 entry = m_small + 12 + 5 * m_slot;
            m_bytes[entry] = char(m_free);
            m_bytes[entry + 1] = char(blob.size() / 16);
            putLe16(m_bytes, int(entry + 2), 1);
            m_bytes[entry + 4] = char(blob.size() % 16);
            m_bytes.replace(m_small + m_free * 16, blob.size(), blob);
            m_free += chunks;
            return quint32(m_small) | quint32(m_slot++);
        }
        const int chunks = (blob.size() + 9 + 4095) / 4096;
        const qint64 at = newBlock(chunks);
        m_bytes[at] = 2;
        putLe16(m_bytes, int(at + 1), chunks);
        putLe32(m_bytes, at + 3, quint32(blob.size()));
        putLe16(m_bytes, int(at + 7), 1);
        m_bytes.replace(at + 9, blob.size(), blob);
        return quint32(at) | 0xffu;
    }

    bool used() const { return m_bytes.size() > 4096; }
    const QByteArray &bytes() const { return m_bytes; }

private:
    qint64 newBlock(int chunks)
    {
        const qint64 at = m_bytes.size();
        m_bytes.append(QByteArray(4096 * chunks, '\0'));
        return at;
    }

    QByteArray m_bytes;
    qint64 m_small = -1;
    int m_slot = 0;
    int m_free = 0;
};

QByteArray encoded(const QVariant &v, QStringEncoder &encoder)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return encoder.encode(v.toString());
}

void putValue(uchar *p, const FieldSpec &f, int width, const QVariant &v, QStringEncoder &encoder,
              MemoFile &memo)
{
    if (v.isNull())
        return;
    switch (f.type) {
    case paradox::Alpha:
    case paradox::Bytes: {
        const QByteArray b = encoded(v, encoder);
        std::memcpy(p, b.constData(), size_t(qMin(int(b.size()), width)));
        return;
    }
    case paradox::Short: putBigEndian(p, quint16(v.toInt()) ^ 0x8000u, 2); return;
    case paradox::Long:
    case paradox::AutoInc: putBigEndian(p, quint32(v.toInt()) ^ 0x80000000u, 4); return;
    case paradox::Date: {
        const qint64 day = v.typeId() == QMetaType::QDate ? v.toDate().toJulianDay() - kDateOffset
                                                          : v.toLongLong();
        putBigEndian(p, quint32(qint32(day)) ^ 0x80000000u, 4);
        return;
    }
    case paradox::Time: {
        const qint64 ms = v.typeId() == QMetaType::QTime ? v.toTime().msecsSinceStartOfDay()
                                                         : v.toLongLong();
        putBigEndian(p, quint32(qint32(ms)) ^ 0x80000000u, 4);
        return;
    }
    case paradox::Number:
    case paradox::Currency: putDouble(p, v.toDouble()); return;
    case paradox::Timestamp: {
        if (v.typeId() == QMetaType::Double) {
            putDouble(p, v.toDouble());
            return;
        }
        const QDateTime t = v.toDateTime();
        putDouble(p, double((t.date().toJulianDay() - kDateOffset) * 86400000LL
                            + t.time().msecsSinceStartOfDay()));
        return;
    }
    case paradox::Logical: p[0] = v.toBool() ? 0x81 : 0x80; return;
    case paradox::Bcd: {
        if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            std::memcpy(p, b.constData(), size_t(qMin(int(b.size()), width)));
            return;
        }
        QString text = v.toString();
        const bool negative = text.startsWith(QLatin1Char('-'));
        if (negative)
            text.remove(0, 1);
        QString whole = text.section(QLatin1Char('.'), 0, 0);
        QString fraction = text.section(QLatin1Char('.'), 1).leftJustified(f.size, QLatin1Char('0'));
        const QString digits = whole.rightJustified(32 - f.size, QLatin1Char('0')) + fraction;
        for (int i = 0; i < 32; ++i) {
            const int d = digits.at(i).digitValue();
            const int nibble = i + 2;
            p[nibble / 2] |= uchar(nibble % 2 == 0 ? d << 4 : d);
        }
        if (negative)
            for (int i = 1; i < 17; ++i)
                p[i] = uchar(~p[i]);
        p[0] = uchar((negative ? 0x40 : 0xc0) | f.size);
        return;
    }
    case paradox::Memo:
    case paradox::FormattedMemo:
    case paradox::Blob:
    case paradox::Ole:
    case paradox::Graphic: {
        const bool isText = f.type == paradox::Memo || f.type == paradox::FormattedMemo;
        QByteArray b = isText ? encoded(v, encoder) : v.toByteArray();
        if (f.type == paradox::Graphic) { // stored after eight bytes, the second four its size
            QByteArray prefix(8, '\0');
            putLe32(prefix, 4, quint32(b.size()));
            b.prepend(prefix);
        }
        const int leader = width - 10;
        if (isText)
            std::memcpy(p, b.constData(), size_t(qMin(int(b.size()), leader)));
        quint32 pointer = 0;
        if (!isText || b.size() > leader)
            pointer = memo.add(b);
        QByteArray tail(10, '\0');
        putLe32(tail, 0, pointer);
        putLe32(tail, 4, quint32(b.size()));
        putLe16(tail, 8, 1);
        std::memcpy(p + leader, tail.constData(), 10);
        return;
    }
    default: throw std::logic_error("no such field type");
    }
}

} // namespace

Files build(const TableSpec &spec)
{
    QStringEncoder encoder(spec.codec.toLatin1().constData(), QStringConverter::Flag::Stateless);
    const int n = int(spec.fields.size());
    int recordSize = 0;
    for (const FieldSpec &f : spec.fields)
        recordSize += widthOf(f);

    // The header: fixed part, the 4.0+ part, types and sizes, the run-time pointers, the
    // table name, the field names, the field numbers and the sort order's name.
    const bool dataHeader = spec.fileVersion >= 5;
    const int infoAt = dataHeader ? 0x78 : 0x58;
    QByteArray names;
    for (const FieldSpec &f : spec.fields)
        names += encoder.encode(f.name) + '\0';
    const int namesAt = infoAt + 2 * n + 4 + 4 * n + (spec.fileVersion >= 12 ? 261 : 79);
    const int used = namesAt + int(names.size()) + 2 * n + 6;
    const int headerSize = (used + 0x7ff) / 0x800 * 0x800;
    QByteArray header(headerSize, '\0');

    const int blockSize = spec.blockKb * 1024;
    const int perBlock = (blockSize - 6) / recordSize;
    const int records = int(spec.records.size());
    const int blocks = (records + perBlock - 1) / perBlock;
    putLe16(header, 0, recordSize);
    putLe16(header, 2, headerSize);
    header[4] = char(spec.keyed ? 0 : 2);
    header[5] = char(spec.blockKb);
    putLe32(header, 6, quint32(records));
    putLe16(header, 0x0a, blocks);
    putLe16(header, 0x0c, blocks);
    putLe16(header, 0x0e, blocks ? 1 : 0);
    putLe16(header, 0x10, blocks);
    putLe16(header, 0x21, n);
    header[0x39] = char(spec.fileVersion);
    if (dataHeader) {
        putLe16(header, 0x58, spec.fileVersion);
        putLe16(header, 0x5a, spec.fileVersion);
        putLe16(header, 0x6a, spec.codePage);
    }
    for (int i = 0; i < n; ++i) {
        header[infoAt + 2 * i] = char(spec.fields.at(i).type);
        header[infoAt + 2 * i + 1] = char(spec.fields.at(i).size);
    }
    const QByteArray tableName = QByteArrayLiteral("fixture");
    header.replace(infoAt + 2 * n + 4 + 4 * n, tableName.size(), tableName);
    header.replace(namesAt, names.size(), names);
    for (int i = 0; i < n; ++i)
        putLe16(header, namesAt + int(names.size()) + 2 * i, i + 1);
    header.replace(namesAt + int(names.size()) + 2 * n, 6, QByteArrayLiteral("ascii\0"));

    MemoFile memo;
    QByteArray data(qint64(blocks) * blockSize, '\0');
    for (int b = 0; b < blocks; ++b) {
        const qint64 start = qint64(b) * blockSize;
        const int count = qMin(perBlock, records - b * perBlock);
        putLe16(data, int(start), b + 1 < blocks ? b + 2 : 0);
        putLe16(data, int(start + 2), b);
        putLe16(data, int(start + 4), (count - 1) * recordSize);
        for (int r = 0; r < count; ++r) {
            auto *p = reinterpret_cast<uchar *>(data.data() + start + 6 + qint64(r) * recordSize);
            const QVariantList &values = spec.records.at(b * perBlock + r);
            int offset = 0;
            for (int i = 0; i < n; ++i) {
                const FieldSpec &f = spec.fields.at(i);
                putValue(p + offset, f, widthOf(f), values.value(i), encoder, memo);
                offset += widthOf(f);
            }
        }
    }
    return {header + data, memo.used() ? memo.bytes() : QByteArray()};
}

qint64 blockOffset(const QByteArray &table, int block)
{
    const auto *p = reinterpret_cast<const uchar *>(table.constData());
    return (p[2] | (p[3] << 8)) + qint64(block - 1) * p[5] * 1024;
}

static void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}

QString write(const QString &dir, const QString &fileName, const TableSpec &spec)
{
    const Files files = build(spec);
    const QString path = QDir(dir).filePath(fileName);
    writeFile(path, files.table);
    if (!files.memo.isEmpty())
        writeFile(QDir(dir).filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".MB")),
                  files.memo);
    return path;
}

void writeCompany(const QString &dir, const Company &company)
{
    using namespace paradox;
    const auto s = [](const char *utf8) { return QVariant(QString::fromUtf8(utf8)); };
    const QVariant none;

    TableSpec lines;
    lines.fields = {{QStringLiteral("Nereden"), Alpha, 20}, {QStringLiteral("Hat_no"), Long, 0},
                    {QStringLiteral("Nereye"), Alpha, 20}, {QStringLiteral("Gun"), Alpha, 20},
                    {QStringLiteral("Sefer_adet"), Long, 0}, {QStringLiteral("Sehirler"), Alpha, 100},
                    {QStringLiteral("Fiyat"), Long, 0}};
    lines.records = {{s("İstanbul"), 12, s("İzmir"), s("pazartesi"), 1, s("Bursa, Balıkesir"), 450},
                     {s("İzmir"), 0, s("Tokat"), s("sali"), 1, none, none}};
    write(dir, QStringLiteral("HATLAR.DB"), lines);

    TableSpec trips;
    trips.fields = {{QStringLiteral("Sefer_no"), Long, 0}, {QStringLiteral("Gun"), Alpha, 15},
                    {QStringLiteral("Otobus_adi"), Alpha, 20}, {QStringLiteral("Hat"), Long, 0},
                    {QString::fromUtf8("Süre"), Alpha, 15}, {QStringLiteral("Saat"), Time, 0},
                    {QStringLiteral("Nereden"), Alpha, 20}, {QStringLiteral("Nereye"), Alpha, 20}};
    trips.records = {{7, s("pazartesi"), s("Şahin 1"), 12, s("6 saat 30 dk"), QTime(8, 30), s("İstanbul"), s("İzmir")},
                     {8, s("sali"), s("Kartal"), 0, none, none, s("İzmir"), s("Tokat")}};
    if (company.dosTrips) { // what many Turkish tables say
        trips.codePage = 857;
        trips.codec = QStringLiteral("IBM857");
    }
    write(dir, QStringLiteral("sefer.db"), trips);

    TableSpec seats;
    seats.fields = {{QStringLiteral("Tarih"), Date, 0}, {QStringLiteral("Hat"), Long, 0},
                    {QStringLiteral("Sefer"), Long, 0}, {QStringLiteral("Durum"), Alpha, 10},
                    {QStringLiteral("Cins"), Alpha, 5}, {QStringLiteral("Koltuk"), Long, 0},
                    {QStringLiteral("Alindigi_yer"), Alpha, 20}};
    for (int i = 0; i < company.seats; ++i)
        seats.records.append({QDate(2026, 12, 14).addDays(i / 46 % 30), 12, 7,
                              i % 3 ? s("satildi") : s("siparis"), i % 2 ? s("erkek") : s("kadin"),
                              i % 46 + 1, i % 2 ? s("Karşıyaka Mah.") : s("İstanbul")});
    if (!seats.records.isEmpty())
        seats.records.first() = {QDate(2026, 12, 14), 12, 7, s("satildi"), none, 1, none};
    seats.fileVersion = 9; // a 4.x table beside the 7.x ones
    write(dir, QStringLiteral("Durum.DB"), seats);

    TableSpec branches;
    branches.fields = {{QStringLiteral("Sube_adi"), Alpha, 20}, {QStringLiteral("Sube_no"), AutoInc, 0},
                       {QStringLiteral("Alt_subeler"), Alpha, 100}, {QStringLiteral("Operator"), Alpha, 20},
                       {QStringLiteral("Sifre"), Alpha, 20}};
    branches.records = {{s("İstanbul"), 1, s("Kadıköy, Üsküdar"), s("Ayşe Çelik"), company.branchPassword},
                        {s("İzmir"), 2, s("Karşıyaka Mah."), s("Oğuz"), none},
                        {s("Tokat"), 5, none, s("Şükrü"), s("gizli")}};
    write(dir, QStringLiteral("sube.db"), branches);

    TableSpec staff;
    staff.fields = {{QStringLiteral("Adi"), Alpha, 20}, {QStringLiteral("Sicil_no"), Long, 0},
                    {QStringLiteral("Soyadi"), Alpha, 20}, {QStringLiteral("Sube_no"), Long, 0},
                    {QStringLiteral("Adres"), Alpha, 100}, {QStringLiteral("Telefon"), Alpha, 20},
                    {QStringLiteral("Ucret"), Number, 0}, {QStringLiteral("Yap_is"), Alpha, 30}};
    staff.records = {{s("Ayşe"), 1001, s("Çelik"), 1, s("Karşıyaka Mah. 1. Sok."), s("0212 555 00 00"), 12500.5, s("kasiyer")},
                     {s("Ömer"), 1002, s("Işık"), 5, none, none, none, none}};
    write(dir, QStringLiteral("calisan.DB"), staff);

    TableSpec buses;
    buses.fields = {{QStringLiteral("Adi"), Alpha, 20}, {QStringLiteral("Sofor"), Alpha, 20},
                    {QStringLiteral("Muavin"), Alpha, 20}, {QStringLiteral("Model"), Alpha, 20},
                    {QStringLiteral("Sube_no"), Number, 0}, {QStringLiteral("Hat_no"), Number, 0},
                    {QStringLiteral("Mevcut"), Number, 0}};
    buses.records = {{s("Şahin 1"), s("Oğuz"), s("İlker"), s("1998"), 1.0, 12.0, 46.0},
                     {s("Kartal"), none, none, none, 2.0, 0.0, -1.5}};
    write(dir, QStringLiteral("OTO.db"), buses);
}

QString writeWithPxlib(const QString &dir, const QString &fileName, const TableSpec &spec)
{
    const QString path = QDir(dir).filePath(fileName);
    pxdoc_t *doc = PX_new();
    const int n = int(spec.fields.size());
    // pxlib frees the field list with the document.
    auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, n * sizeof(pxfield_t), "fields"));
    QList<int> widths;
    for (int i = 0; i < n; ++i) {
        const FieldSpec &f = spec.fields.at(i);
        const QByteArray name = f.name.toLatin1();
        fields[i].px_fname = static_cast<char *>(doc->malloc(doc, size_t(name.size()) + 1, "name"));
        std::strcpy(fields[i].px_fname, name.constData());
        fields[i].px_ftype = char(f.type);
        fields[i].px_flen = widthOf(f);
        fields[i].px_fdc = f.type == paradox::Bcd ? f.size : 0;
        widths << widthOf(f);
    }
    if (PX_create_file(doc, fields, n, path.toLocal8Bit().constData(), pxfFileTypNonIndexDB) < 0)
        throw std::runtime_error("pxlib cannot create the table");
    PX_set_value(doc, "codepage", 1254);
    QStringEncoder encoder("windows-1254", QStringConverter::Flag::Stateless);
    // Text goes in as code page 1254 bytes: pxlib's own recoding of UTF-8 is what crashes.
    for (const QVariantList &values : spec.records) {
        QByteArray record(doc->px_head->px_recordsize, '\0');
        char *p = record.data();
        for (int i = 0; i < n; ++i) {
            const QVariant v = values.value(i);
            const int w = widths.at(i);
            if (!v.isNull()) { // an empty field stays all zero bytes, as Paradox leaves it
                switch (spec.fields.at(i).type) {
                case paradox::Alpha: {
                    QByteArray text = encoder.encode(v.toString());
                    PX_put_data_alpha(doc, p, w, text.data());
                    break;
                }
                case paradox::Short: PX_put_data_short(doc, p, w, short(v.toInt())); break;
                case paradox::Long: PX_put_data_long(doc, p, w, v.toInt()); break;
                case paradox::Number: PX_put_data_double(doc, p, w, v.toDouble()); break;
                case paradox::Logical: PX_put_data_byte(doc, p, w, v.toBool() ? 1 : 0); break;
                case paradox::Date:
                    PX_put_data_long(doc, p, w, int(v.toDate().toJulianDay() - kDateOffset));
                    break;
                case paradox::Time:
                    PX_put_data_long(doc, p, w, v.toTime().msecsSinceStartOfDay());
                    break;
                case paradox::Bcd: {
                    QByteArray number = v.toString().toLatin1();
                    PX_put_data_bcd(doc, p, spec.fields.at(i).size, number.data());
                    break;
                }
                default: throw std::logic_error("a type this helper does not write with pxlib");
                }
            }
            p += w;
        }
        PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
    return path;
}

TableSpec pxlibSample()
{
    using namespace paradox;
    TableSpec t;
    t.fields = {{QStringLiteral("Ad"), Alpha, 20}, {QStringLiteral("Sayi"), Long, 0},
                {QStringLiteral("Tutar"), Number, 0}, {QStringLiteral("Tarih"), Date, 0},
                {QStringLiteral("Kisa"), Short, 0}, {QStringLiteral("Evet"), Logical, 0},
                {QStringLiteral("Saat"), Time, 0}};
    t.records = {{QStringLiteral("Ankara"), 42, 3.25, QDate(2026, 12, 14), -7, true, QTime(8, 30, 15)},
                 {QString::fromUtf8("Karşıyaka"), -1, -0.5, QDate(1999, 1, 1), 0, false, QTime(0, 0)},
                 QVariantList(7)};
    return t;
}

} // namespace paradoxfixture
