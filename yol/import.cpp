#include "import.h"

#include "company/store.h"

#include "copy.h"
#include "paradox.h"

#include "company/password.h"
#include "company/tables.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QDir>

#include <memory>

namespace yol {

namespace {

constexpr qint64 kProgressAbove = 10000;
constexpr qint64 kProgressStep = 5000;

// One old table, with the place of each of the definition's fields in its records.
struct Source
{
    const tables::TableDef *def = nullptr;
    std::unique_ptr<paradox::Table> table;
    QList<int> column;
};

QString paradoxTypeFor(db::FieldType type)
{
    switch (type) {
    case db::FieldType::String: return paradox::typeName(paradox::Alpha);
    case db::FieldType::Integer: return paradox::typeName(paradox::Long);
    case db::FieldType::Float: return paradox::typeName(paradox::Number);
    case db::FieldType::Date: return paradox::typeName(paradox::Date);
    case db::FieldType::Time: return paradox::typeName(paradox::Time);
    case db::FieldType::AutoInc: return paradox::typeName(paradox::AutoInc);
    }
    return {};
}

// Whole numbers of the narrower kinds hold nothing the store's field could not.
bool fits(db::FieldType want, int have)
{
    switch (want) {
    case db::FieldType::String: return have == paradox::Alpha;
    case db::FieldType::Integer:
    case db::FieldType::AutoInc:
        return have == paradox::Long || have == paradox::Short || have == paradox::AutoInc;
    case db::FieldType::Float:
        return have == paradox::Number || have == paradox::Currency || have == paradox::Long
               || have == paradox::Short;
    case db::FieldType::Date: return have == paradox::Date;
    case db::FieldType::Time: return have == paradox::Time;
    }
    return false;
}

bool isPassword(const tables::TableDef &def, const db::FieldDef &f)
{
    return def.name == QLatin1String("sube") && f.name == QLatin1String("Sifre");
}

// The size a value of the field may have in the store: a password as typed, not its hash.
int storeSize(const tables::TableDef &def, const db::FieldDef &f)
{
    return isPassword(def, f) ? tables::kPasswordSize : f.size;
}

// Old directories mix letter cases ("DURUM.DB", "durum.db"); two spellings of one table in
// the same directory leave no way to tell which is current.
QString findFile(const QDir &dir, const QString &fileName)
{
    QStringList found;
    for (const QString &candidate : dir.entryList(QDir::Files))
        if (candidate.compare(fileName, Qt::CaseInsensitive) == 0)
            found << candidate;
    if (found.isEmpty())
        throw db::Error(QStringLiteral("%1 has no table %2").arg(dir.path(), fileName));
    found.sort();
    if (found.size() > 1)
        throw db::Error(QStringLiteral("%1 has the table %2 more than once (%3); keep one")
                            .arg(dir.path(), fileName, found.join(QStringLiteral(", "))));
    return dir.filePath(found.first());
}

Source open(const QDir &dir, const tables::TableDef &def, const QString &codePage, QTextStream &err)
{
    Source s;
    s.def = &def;
    s.table = std::make_unique<paradox::Table>(findFile(dir, def.fileName), codePage);
    const QList<paradox::Field> &have = s.table->header().fields;
    const QString file = s.table->name();
    for (const db::FieldDef &want : def.fields) {
        int at = -1;
        for (int i = 0; i < have.size() && at < 0; ++i)
            if (have.at(i).name.compare(want.name, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0)
            throw db::Error(QStringLiteral("%1 has no field %2").arg(file, want.name));
        const paradox::Field &f = have.at(at);
        if (!fits(want.type, f.type))
            throw db::Error(QStringLiteral("%1: the field %2 is %3, it must be %4")
                                .arg(file, f.name, paradox::typeName(f.type), paradoxTypeFor(want.type)));
        if (want.type == db::FieldType::String && f.size != storeSize(def, want)
            && !isPassword(def, want))
            err << file << ": the field " << f.name << " is Alpha " << f.size << ", the store's "
                << storeSize(def, want) << " characters"
                << (f.size > storeSize(def, want) ? "; longer texts are cut" : "") << Qt::endl;
        s.column << at;
    }
    for (const paradox::Field &f : have) {
        bool known = false;
        for (const db::FieldDef &want : def.fields)
            known = known || f.name.compare(want.name, Qt::CaseInsensitive) == 0;
        if (!known)
            err << file << ": the field " << f.name << " is not one of the table's; it is left out"
                << Qt::endl;
    }
    return s;
}

// A value the store would get empty although the table holds one stops the import.
void refuseEmptied(const Source &s, const QList<paradox::Emptied> &emptied)
{
    for (const paradox::Emptied &e : emptied) {
        if (s.column.contains(e.field))
            throw db::Error(QStringLiteral("%1: record %2, field %3: %4; nothing was imported")
                                .arg(s.table->name())
                                .arg(e.record + 1)
                                .arg(s.table->header().fields.at(e.field).name, e.what));
    }
}

// A record in the definition's field order, texts cut to the store's size.
QVariantList storeValues(const Source &s, const QVariantList &record, int *cut = nullptr)
{
    QVariantList values;
    for (int i = 0; i < s.def->fields.size(); ++i) {
        const db::FieldDef &f = s.def->fields.at(i);
        QVariant v = record.at(s.column.at(i));
        if (f.type == db::FieldType::String && !v.isNull() && !isPassword(*s.def, f)) {
            const QString text = v.toString();
            if (text.size() > f.size) {
                v = text.left(f.size);
                if (cut)
                    ++*cut;
            }
        }
        values << v;
    }
    return values;
}

int fieldIndex(const tables::TableDef &def, const char *name)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields.at(i).name == QLatin1String(name))
            return i;
    return -1;
}

} // namespace

QString CodePages::add(const QString &value)
{
    const qsizetype equals = value.lastIndexOf(QLatin1Char('='));
    const QString codePage = equals < 0 ? value : value.mid(equals + 1);
    if (!paradox::CodePage(codePage).isValid())
        return QStringLiteral("unknown code page \"%1\"").arg(codePage);
    if (equals < 0) {
        if (!all.isEmpty())
            return QStringLiteral("--codepage for every table is given twice");
        all = codePage;
        return {};
    }
    const QString file = value.left(equals);
    for (const tables::TableDef &def : tables::all()) {
        if (file.compare(def.fileName, Qt::CaseInsensitive) != 0
            && file.compare(def.name, Qt::CaseInsensitive) != 0)
            continue;
        if (byTable.contains(def.name))
            return QStringLiteral("--codepage for %1 is given twice").arg(def.fileName);
        byTable.insert(def.name, codePage);
        return {};
    }
    QStringList files;
    for (const tables::TableDef &def : tables::all())
        files << def.fileName;
    return QStringLiteral("\"%1\" is none of the tables (%2)")
        .arg(file, files.join(QStringLiteral(", ")));
}

void importTables(const QString &directory, const db::StoreLocation &where,
                  const CodePages &codePages, bool replace, QTextStream &out, QTextStream &err)
{
    const QDir dir(directory);
    if (!dir.exists())
        throw db::Error(QStringLiteral("There is no directory %1").arg(directory));

    // Everything is read and checked first: a damaged record is found before the store is
    // touched, and the slow password hashing does not hold the store locked.
    std::vector<Source> sources;
    for (const tables::TableDef &def : tables::all())
        sources.push_back(open(dir, def, codePages.forTable(def.name), err));
    QHash<qint64, QString> hashes; // by record of sube
    QStringList withoutPassword;
    for (const Source &s : sources) {
        int cut = 0;
        const int password = fieldIndex(*s.def, "Sifre");
        const bool branches = s.def->name == QLatin1String("sube");
        for (qint64 i = 0; i < s.table->size(); ++i) {
            QList<paradox::Emptied> emptied;
            const QVariantList values = storeValues(s, s.table->record(i, &emptied), &cut);
            refuseEmptied(s, emptied);
            if (!branches)
                continue;
            const QString name = values.at(fieldIndex(*s.def, "Sube_adi")).toString();
            const QString clear = values.at(password).toString();
            if (clear.isEmpty()) {
                withoutPassword << (name.isEmpty() ? QStringLiteral("(record %1)").arg(i + 1) : name);
                continue;
            }
            // Never the password itself in a message.
            if (clear.size() > tables::kPasswordSize)
                throw db::Error(QStringLiteral("%1: the password of %2 is longer than %3 characters; "
                                               "nothing was imported")
                                    .arg(s.table->name(), name).arg(tables::kPasswordSize));
            hashes.insert(i, passwords::hash(clear));
        }
        if (cut)
            err << s.table->name() << ": " << cut << " texts cut to their field's size" << Qt::endl;
        const QString warning = s.table->codePageWarning(
            QStringLiteral("--codepage %1=1254").arg(s.table->name()));
        if (!warning.isEmpty())
            err << s.table->name() << ": " << warning << Qt::endl;
    }

    db::Dialect::forKind(where.kind)->createStore(where);
    db::Database store(company::kStoreAlias, where);
    QStringList present, holding;
    for (const tables::TableDef &t : tables::all()) {
        if (store.hasTable(t.name)) {
            present << t.name;
            if (countOf(store, t.name) > 0)
                holding << t.name;
        }
    }
    if (!holding.isEmpty() && !replace)
        throw db::Error(QStringLiteral("%1 already holds records in %2; use --replace to replace "
                                       "the six tables")
                            .arg(where.target, holding.join(QStringLiteral(", "))));

    QStringList counts;
    store.transaction([&] {
        tables::create(store, !present.isEmpty());
        for (const Source &s : sources) {
            RecordWriter writer(store, *s.def);
            const int password = fieldIndex(*s.def, "Sifre");
            const qint64 total = s.table->size();
            for (qint64 i = 0; i < total; ++i) {
                QVariantList values = storeValues(s, s.table->record(i));
                if (password >= 0)
                    values[password] = hashes.contains(i) ? QVariant(hashes.value(i)) : QVariant();
                writer.write(values);
                if (total > kProgressAbove && ((i + 1) % kProgressStep == 0 || i + 1 == total))
                    err << '\r' << s.table->name() << ": " << (i + 1) << " of " << total
                        << " records" << (i + 1 == total ? "\n" : "") << Qt::flush;
            }
            const qint64 stored = countOf(store, s.def->name);
            if (stored != total)
                throw db::Error(QStringLiteral("%1: %2 records read, %3 stored")
                                    .arg(s.def->name).arg(total).arg(stored));
            counts << QStringLiteral("%1 (%2)").arg(s.def->name).arg(total);
        }
    });
    out << "Imported " << counts.join(QStringLiteral(", ")) << " from " << dir.path() << " into "
        << where.target << Qt::endl;
    if (!withoutPassword.isEmpty())
        out << "Branches without a password, which cannot log in until one is set with "
               "\"yol passwd BRANCH\": "
            << withoutPassword.join(QStringLiteral(", ")) << Qt::endl;
}

} // namespace yol
