#include "commands.h"

#include "backup.h"
#include "copy.h"
#include "dump.h"
#include "import.h"
#include "paradox.h"
#include "restore.h"
#include "sample.h"
#include "terminal.h"

#include "company/password.h"
#include "company/store.h"
#include "company/tables.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QDate>
#include <QSqlQuery>

#include <functional>
#include <optional>

namespace yol {

namespace {

const QString kAlias = company::kStoreAlias;

struct Invocation
{
    QString command;
    bool replace = false;
    bool sqlite = false; // backup: a PostgreSQL store into an SQLite file
    CodePages codePages; // dump takes only the one for all
    DumpFormat format = DumpFormat::Csv;
    QStringList operands;
};

// An invocation, or the reason it is not one.
std::optional<Invocation> parse(const QStringList &arguments, QString *problem)
{
    if (arguments.isEmpty()) {
        *problem = QStringLiteral("no command given");
        return std::nullopt;
    }
    Invocation inv;
    inv.command = arguments.first();
    const bool makes = inv.command == QLatin1String("create")
                       || inv.command == QLatin1String("sample");
    const bool copies = inv.command == QLatin1String("copy");
    const bool imports = inv.command == QLatin1String("import");
    const bool dumps = inv.command == QLatin1String("dump");
    const bool upgrades = inv.command == QLatin1String("upgrade");
    const bool backs = inv.command == QLatin1String("backup");
    const bool restores = inv.command == QLatin1String("restore");
    if (!makes && !copies && !imports && !dumps && !upgrades && !backs && !restores
        && inv.command != QLatin1String("passwd")) {
        *problem = QStringLiteral("unknown command \"%1\"").arg(inv.command);
        return std::nullopt;
    }
    bool optionsEnd = false;
    const QStringList rest = arguments.mid(1);
    for (int i = 0; i < rest.size(); ++i) {
        const QString &arg = rest.at(i);
        // An option's value, given as "--name VALUE" or "--name=VALUE".
        const auto valueOf = [&](const QString &name, QString *value) {
            if (arg == name) {
                if (i + 1 >= rest.size())
                    return false;
                *value = rest.at(++i);
                return true;
            }
            if (arg.startsWith(name + QLatin1Char('='))) {
                *value = arg.mid(name.size() + 1);
                return true;
            }
            return false;
        };
        QString value;
        if (!optionsEnd && arg == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && (makes || copies || imports) && arg == QLatin1String("--replace")) {
            inv.replace = true;
        } else if (!optionsEnd && backs && arg == QLatin1String("--sqlite")) {
            inv.sqlite = true;
        } else if (!optionsEnd && (imports || dumps)
                   && valueOf(QStringLiteral("--codepage"), &value)) {
            if (dumps && !paradox::CodePage(value).isValid()) {
                *problem = QStringLiteral("unknown code page \"%1\"").arg(value);
                return std::nullopt;
            }
            if (const QString wrong = inv.codePages.add(value); !wrong.isEmpty()) {
                *problem = wrong;
                return std::nullopt;
            }
        } else if (!optionsEnd && dumps && valueOf(QStringLiteral("--format"), &value)) {
            if (value != QLatin1String("csv") && value != QLatin1String("json")) {
                *problem = QStringLiteral("unknown format \"%1\" (csv or json)").arg(value);
                return std::nullopt;
            }
            inv.format = value == QLatin1String("json") ? DumpFormat::Json : DumpFormat::Csv;
        } else if (!optionsEnd && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            *problem = QStringLiteral("unknown option \"%1\" for %2").arg(arg, inv.command);
            return std::nullopt;
        } else {
            inv.operands << arg;
        }
    }
    const int least = makes || upgrades ? 0 : copies ? 2 : 1;
    const int most = makes || dumps || upgrades ? 1 : 2;
    if (inv.operands.size() < least) {
        *problem = copies     ? QStringLiteral("copy needs the store to copy from and the one to copy to")
                   : backs    ? QStringLiteral("backup needs the file or directory to copy to")
                   : restores ? QStringLiteral("restore needs the backup file")
                   : imports  ? QStringLiteral("import needs the directory of the Paradox tables")
                   : dumps    ? QStringLiteral("dump needs a Paradox table file")
                              : QStringLiteral("%1 needs a branch name").arg(inv.command);
        return std::nullopt;
    }
    if (inv.operands.size() > most) {
        *problem = QStringLiteral("too many arguments for %1").arg(inv.command);
        return std::nullopt;
    }
    return inv;
}

db::StoreLocation locationOf(const QString &store)
{
    return store.isEmpty() ? db::resolveAlias(kAlias) : db::locationFromUrl(store);
}

QStringList sixTableNames()
{
    QStringList names;
    for (const tables::TableDef &t : tables::all())
        names << t.name;
    return names;
}

QStringList sixTablesIn(db::Database &store)
{
    QStringList present;
    for (const tables::TableDef &t : tables::all())
        if (store.hasTable(t.name))
            present << t.name;
    return present;
}

// Makes the store where none is, then the six tables; then lets `fill` write into them
// in the same transaction, so a failed sample leaves no half-made tables behind.
void makeTables(const Invocation &inv, QTextStream &out,
                const std::function<void(db::Database &)> &fill)
{
    const db::StoreLocation where = locationOf(inv.operands.value(0));
    db::Dialect::forKind(where.kind)->createStore(where);
    db::Database store(kAlias, where);
    const QStringList present = sixTablesIn(store);
    if (!present.isEmpty() && !inv.replace)
        throw db::Error(
            QStringLiteral("%1 already has the tables %2; use --replace to replace them")
                .arg(where.target, present.join(QStringLiteral(", "))));
    store.transaction([&] {
        tables::create(store, inv.replace);
        if (fill)
            fill(store);
    });
    out << (present.isEmpty() ? QStringLiteral("Created") : QStringLiteral("Replaced"))
        << " the tables " << sixTableNames().join(QStringLiteral(", ")) << " in " << where.target
        << Qt::endl;
}

int create(const Invocation &inv, QTextStream &out)
{
    makeTables(inv, out, {});
    return Success;
}

int upgrade(const Invocation &inv, QTextStream &out)
{
    db::Database store(kAlias, locationOf(inv.operands.value(0)));
    const QStringList added = tables::upgrade(store);
    if (added.isEmpty())
        out << "The store is up to date" << Qt::endl;
    else
        out << "Added " << added.join(QStringLiteral(", ")) << Qt::endl;
    return Success;
}

int fillSample(const Invocation &inv, QTextStream &out)
{
    // Hashing is deliberately slow: do it before the store is locked.
    QStringList hashes;
    for (const sample::Branch &b : sample::branches())
        hashes << passwords::hash(b.password);
    makeTables(inv, out, [&](db::Database &store) {
        sample::fill(store, QDate::currentDate(), hashes);
    });
    out << "Filled in a demonstration company. Branch passwords:" << Qt::endl;
    for (const sample::Branch &b : sample::branches())
        out << "  " << b.name << ": " << b.password << Qt::endl;
    return Success;
}

int copy(const Invocation &inv, QTextStream &out)
{
    const db::StoreLocation from = db::locationFromUrl(inv.operands.at(0));
    const db::StoreLocation to = db::locationFromUrl(inv.operands.at(1));
    if (from.kind == to.kind && from.target == to.target)
        throw db::Error(QStringLiteral("%1 is both the source and the target").arg(from.target));
    db::Database source(kAlias, from);
    db::Dialect::forKind(to.kind)->createStore(to);
    db::Database target(kAlias, to);
    const QList<QPair<QString, qint64>> counts = copyStore(source, target, inv.replace);
    QStringList parts;
    for (const auto &c : counts)
        parts << QStringLiteral("%1 (%2)").arg(c.first).arg(c.second);
    out << "Copied " << parts.join(QStringLiteral(", ")) << " from " << from.target << " to "
        << to.target << Qt::endl;
    return Success;
}

QString readNewPassword(const QString &branch)
{
    const auto nothing = [] {
        return db::Error(QStringLiteral("No password was given; nothing changed"));
    };
    if (!terminal::stdinIsTerminal())
        return terminal::readLine().value_or(QString());
    terminal::HiddenInput input;
    const auto first = input.ask(QStringLiteral("New password for %1: ").arg(branch));
    if (!first)
        throw nothing();
    const auto again = input.ask(QStringLiteral("Type it again: "));
    if (!again)
        throw nothing();
    if (*first != *again)
        throw db::Error(QStringLiteral("The two passwords differ; nothing changed"));
    return *first;
}

int setPassword(const Invocation &inv, QTextStream &out)
{
    const QString wanted = inv.operands.at(0);
    db::Database store(kAlias, locationOf(inv.operands.value(1)));
    const db::Dialect &d = store.dialect();
    const QString sube = d.quote(store.tableName(QStringLiteral("sube")));

    // Names are matched as a person types them; SQL's case folding knows no Turkish letters.
    qint64 rowId = -1;
    QString name;
    QStringList known;
    QSqlQuery q = store.exec(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                 .arg(d.rowIdColumn(), d.quote(QStringLiteral("Sube_adi")), sube));
    while (q.next()) {
        const QString candidate = q.value(1).toString();
        known << candidate;
        const bool exact = candidate == wanted;
        if (exact || (rowId < 0 && candidate.compare(wanted, Qt::CaseInsensitive) == 0)) {
            rowId = q.value(0).toLongLong();
            name = candidate;
            if (exact)
                break;
        }
    }
    q.finish();
    if (rowId < 0)
        throw db::Error(QStringLiteral("There is no branch \"%1\" (branches: %2)")
                            .arg(wanted, known.isEmpty() ? QStringLiteral("none")
                                                         : known.join(QStringLiteral(", "))));

    const QString password = readNewPassword(name);
    if (password.isEmpty())
        throw db::Error(QStringLiteral("The password is empty; nothing changed"));
    if (password.size() > tables::kPasswordSize)
        throw db::Error(QStringLiteral("A password has at most %1 characters; nothing changed")
                            .arg(tables::kPasswordSize));
    store.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                   .arg(sube, d.quote(QStringLiteral("Sifre")), d.rowIdColumn()),
               {passwords::hash(password), rowId})
        .finish();
    out << "Changed the password of " << name << Qt::endl;
    return Success;
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "Usage: yol COMMAND [ARGUMENTS]\n"
        "\n"
        "Commands:\n"
        "  create [--replace] [STORE]  Make the store, if missing, and its six tables.\n"
        "  sample [--replace] [STORE]  Make the tables and fill them with a demonstration\n"
        "                              company (branches, lines, trips, buses, seat sales).\n"
        "  upgrade [STORE]             Bring a store made by an older yol up to this\n"
        "                              version (the record of seat takers, the tickets) in\n"
        "                              one transaction; a newer store is refused.\n"
        "  passwd BRANCH [STORE]       Set a branch's password; read without echo from a\n"
        "                              terminal (twice), else as one line of standard input.\n"
        "  copy [--replace] FROM TO    Copy the six tables, the seat takers and the tickets,\n"
        "                              every record in stored order,\n"
        "                              from one store to another (SQLite to PostgreSQL or\n"
        "                              back), in one transaction on TO; makes TO if missing.\n"
        "  import [--replace] [--codepage [FILE=]CP ...] DIR [STORE]\n"
        "                              Bring in the six Paradox tables of DIR (hatlar.db,\n"
        "                              sefer.DB, durum.DB, sube.db, calisan.DB, oto.db; any\n"
        "                              letter case), all or nothing; clear passwords are\n"
        "                              hashed. A store holding records needs --replace.\n"
        "  backup [--sqlite] [STORE] FILE|DIR\n"
        "                              Copy the store while it serves, from one moment,\n"
        "                              checked with SQLite's integrity check before it is\n"
        "                              kept. Into DIR (or a path ending in /) the copy is\n"
        "                              named by the time, tirvana-YYYYMMDDTHHMMSSZ.sqlite3,\n"
        "                              and only the newest [backup] keep= of server.ini\n"
        "                              (14 unless it says) stay. A PostgreSQL store is\n"
        "                              pg_dump's to back up; --sqlite copies its tables into\n"
        "                              an SQLite file instead.\n"
        "  restore FILE [STORE]        Put a backup back as the SQLite store, refused while\n"
        "                              a server has the store open; the store as it was is\n"
        "                              kept beside it as STORE.before-restore-TIME.\n"
        "  dump [--codepage CP] [--format csv|json] FILE.db\n"
        "                              Print a Paradox table: its header to standard error,\n"
        "                              its records to standard output.\n"
        "\n"
        "Options:\n"
        "  --replace   Drop the tables first; without it a store that has any of them is left\n"
        "              alone.\n"
        "  --codepage CP  Read text in code page CP (1254, 857, 1252, 936, cp1254, IBM857,\n"
        "                 any the system's iconv knows) instead of the one the table's\n"
        "                 header names (1254 when it names none).\n"
        "  --codepage FILE=CP\n"
        "                 import: read the table FILE (sube.db) in CP; may be given once\n"
        "                 for each table, and wins over a code page for all.\n"
        "  --format F  csv (the default) or json.\n"
        "  --sqlite    backup: copy a PostgreSQL store's tables into an SQLite file.\n"
        "  -h, --help  Show this text.\n"
        "  --version   Show the version.\n"
        "\n"
        "STORE, FROM and TO are a directory, a sqlite: path or a PostgreSQL URL,\n"
        "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?sslmode=...] (create and sample\n"
        "make the database when the server lets the user). Without STORE the alias \"yol\" is\n"
        "used: $TIRVANA_YOL, else [yol] url= in $XDG_CONFIG_HOME/tirvana/aliases.ini, else\n"
        "$XDG_DATA_HOME/tirvana/yol.\n");
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << usage() << Qt::flush;
        return Success;
    }
    if (arguments.contains(QLatin1String("--version"))) {
        out << "yol " << TIRVANA_VERSION << Qt::endl;
        return Success;
    }
    QString problem;
    const std::optional<Invocation> inv = parse(arguments, &problem);
    if (!inv) {
        err << "yol: " << problem << "\n\n" << usage() << Qt::flush;
        return BadUsage;
    }
    try {
        if (inv->command == QLatin1String("create"))
            return create(*inv, out);
        if (inv->command == QLatin1String("sample"))
            return fillSample(*inv, out);
        if (inv->command == QLatin1String("copy"))
            return copy(*inv, out);
        if (inv->command == QLatin1String("upgrade"))
            return upgrade(*inv, out);
        if (inv->command == QLatin1String("import")) {
            importTables(inv->operands.at(0), locationOf(inv->operands.value(1)),
                         inv->codePages, inv->replace, out, err);
            return Success;
        }
        if (inv->command == QLatin1String("backup")) {
            const bool named = inv->operands.size() == 2;
            backupStore(locationOf(named ? inv->operands.first() : QString()),
                        inv->operands.last(), inv->sqlite, out, err);
            return Success;
        }
        if (inv->command == QLatin1String("restore")) {
            restoreStore(inv->operands.first(), locationOf(inv->operands.value(1)), out, err);
            return Success;
        }
        if (inv->command == QLatin1String("dump")) {
            dumpTable(inv->operands.at(0), inv->codePages.all, inv->format, out, err);
            return Success;
        }
        return setPassword(*inv, out);
    } catch (const db::Error &e) {
        // One line, so that scripts can show it as it is.
        err << "yol: " << e.text().simplified() << Qt::endl;
        return Failure;
    }
}

} // namespace yol
