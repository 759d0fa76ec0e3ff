#include "dump.h"

#include "paradox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace yol {

namespace {

// Bytes, BLOB, OLE and Graphic fields show their size in bytes.
QString plainText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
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

// One JSON value as text; numbers stay numbers, an empty field is null.
QString jsonText(const QJsonValue &v)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

QJsonValue jsonValue(const QVariant &v)
{
    if (v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Int: return v.toInt();
    case QMetaType::LongLong: return double(v.toLongLong());
    case QMetaType::QByteArray: return double(v.toByteArray().size());
    case QMetaType::Double: return std::isfinite(v.toDouble()) ? QJsonValue(v.toDouble()) : QJsonValue();
    case QMetaType::Bool: return v.toBool();
    default: return plainText(v);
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

} // namespace

void dumpTable(const QString &path, const QString &codePage, DumpFormat format, QTextStream &out,
               QTextStream &err)
{
    const paradox::Table table(path, codePage);
    // Every record is read once before anything is printed: a damaged one stops the dump
    // with an error instead of leaving half a table on the output.
    for (qint64 i = 0; i < table.size(); ++i)
        table.record(i);
    printHeader(table, codePage, err);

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
                members << jsonText(fields.at(f).name) + QLatin1Char(':') + jsonText(jsonValue(values.at(f)));
            out << (i ? ",\n" : "\n") << '{' << members.join(QLatin1Char(',')) << '}';
        }
        out << "\n]\n";
    }
    out.flush();
}

} // namespace yol
