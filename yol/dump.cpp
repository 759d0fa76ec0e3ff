#include "dump.h"

#include "paradox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace yol {

namespace {

constexpr int kEmptiedListed = 20;

// The shortest text that reads back as the same number, in CSV and JSON alike.
QString numberText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// Bytes, BLOB, OLE and Graphic fields show their size in bytes.
QString plainText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return numberText(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray: return QString::number(v.toByteArray().size());
    default: return v.toString();
    }
}

QString csvCell(const QVariant &v)
{
    if (v.isNull())
        return {};
    QString s = plainText(v);
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

// A JSON string or literal as text.
QString jsonText(const QJsonValue &v)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// One value as JSON text; numbers stay numbers, written as in CSV; an empty field is null.
QString jsonValue(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QByteArray: return plainText(v);
    case QMetaType::Double:
        return std::isfinite(v.toDouble()) ? numberText(v.toDouble()) : QStringLiteral("null");
    case QMetaType::Bool: return jsonText(v.toBool());
    default: return jsonText(plainText(v));
    }
}

void printHeader(const paradox::Table &table, const QString &codePage, QTextStream &err)
{
    const paradox::Header &h = table.header();
    err << table.name() << ": Paradox " << h.version() << " (file version " << h.fileVersion
        << "), " << (h.fileType == 0 ? "keyed" : "not keyed") << ", " << h.recordCount
        << " records\n";
    err << "Code page: "
        << (h.codePage ? QStringLiteral("%1 in the header").arg(h.codePage)
                       : QStringLiteral("none in the header"))
        << "; text read as " << table.codecName()
        << (codePage.isEmpty() ? QString() : QStringLiteral(" (as given)")) << "\n";
    err << "Fields:\n";
    int n = 0;
    for (const paradox::Field &f : h.fields) {
        const QString size = f.type == paradox::Bcd
                                 ? QStringLiteral("%1 decimals").arg(f.size)
                             : f.width == 1 ? QStringLiteral("1 byte")
                                            : QStringLiteral("%1 bytes").arg(f.width);
        err << QStringLiteral("  %1  %2 %3 %4\n")
                   .arg(++n, 3)
                   .arg(f.name, -20)
                   .arg(paradox::typeName(f.type), -15)
                   .arg(size);
    }
    err.flush();
}

// Values shown empty and a code page the header seems to get wrong, before the records.
void printWarnings(const paradox::Table &table, const QList<paradox::Emptied> &emptied,
                   QTextStream &err)
{
    if (const QString warning = table.codePageWarning(QStringLiteral("--codepage 1254"));
        !warning.isEmpty())
        err << table.name() << ": " << warning << "\n";
    const QList<paradox::Field> &fields = table.header().fields;
    for (qsizetype i = 0; i < emptied.size() && i < kEmptiedListed; ++i) {
        const paradox::Emptied &e = emptied.at(i);
        err << table.name() << ": record " << e.record + 1 << ", field " << fields.at(e.field).name
            << ": " << e.what << "; shown empty\n";
    }
    if (emptied.size() > kEmptiedListed)
        err << table.name() << ": " << emptied.size() - kEmptiedListed << " more such values\n";
    err.flush();
}

} // namespace

void dumpTable(const QString &path, const QString &codePage, DumpFormat format, QTextStream &out,
               QTextStream &err)
{
    const paradox::Table table(path, codePage);
    // Every record is read once before anything is printed: a damaged one stops the dump
    // with an error instead of leaving half a table on the output.
    QList<paradox::Emptied> emptied;
    for (qint64 i = 0; i < table.size(); ++i)
        table.record(i, &emptied);
    printHeader(table, codePage, err);
    printWarnings(table, emptied, err);

    const QList<paradox::Field> &fields = table.header().fields;
    if (format == DumpFormat::Csv) {
        QStringList names;
        for (const paradox::Field &f : fields)
            names << csvCell(f.name);
        out << names.join(QLatin1Char(',')) << '\n';
        for (qint64 i = 0; i < table.size(); ++i) {
            QStringList cells;
            for (const QVariant &v : table.record(i))
                cells << csvCell(v);
            out << cells.join(QLatin1Char(',')) << '\n';
        }
    } else {
        out << "[";
        for (qint64 i = 0; i < table.size(); ++i) {
            const QVariantList values = table.record(i);
            QStringList members;
            for (int f = 0; f < fields.size(); ++f)
                members << jsonText(fields.at(f).name) + QLatin1Char(':') + jsonValue(values.at(f));
            out << (i ? ",\n" : "\n") << '{' << members.join(QLatin1Char(',')) << '}';
        }
        out << "\n]\n";
    }
    out.flush();
    if (!emptied.isEmpty()) {
        err << table.name() << ": " << emptied.size() << (emptied.size() == 1 ? " value" : " values")
            << " before 1 January of year 1 shown empty\n";
        err.flush();
    }
}

} // namespace yol
