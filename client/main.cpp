/*
 * Carries out one command per run of the program: the arguments become an Options, which run takes
 * through connecting, logging in, the command itself and closing. Ticket and report commands hand
 * their work to the client functions and print the text these return; the others create a
 * workstation object and work through its providers. Data packets come back as field names plus
 * rows of values, which printTable lays out and recordsOf turns into named records. Bad arguments
 * end the process inside usageError with code 2, while a client::Error travels up to main and
 * becomes code 1.
 */
#include "seyahatclient.h"
#include "reportcommands.h"
#include "ticketcommands.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

// Printed whole by --help on standard output and by usageError on standard error. The text is
// independent of parse and run, so a new option or command has to be written here too.
const char kUsage[] = R"(Usage: seyahat [OPTIONS] COMMAND [ARGUMENTS]

Talks to the Tirvana application server as a branch workstation: connects, logs in as a
branch, creates a seyahat object, does one command, and releases the object.

Connection:
  --url URL            the server's endpoint, e.g. ws://127.0.0.1:4211/ (wss:// with TLS)
  --progid PROGID      find the server through the registration instead (default
                       Tirvana.seyahat); starts the registered program when none runs
  --ca FILE            PEM file of the authority that signed the server's certificate
  --branch NAME        branch to log in as (or $TIRVANA_BRANCH)
  --password-stdin     read the branch password from the first line of standard input;
                       otherwise $TIRVANA_PASSWORD, otherwise asked at the terminal
  --timeout SECONDS    how long to wait for each answer (default 30)
  -h, --help           show this text
  --version            show the version

Commands:
  discover                          print the server's OpenRPC document (no login needed)
  providers                         list the provider names of a seyahat object
  fetch PROVIDER [NAME=VALUE ...]   set the provider's parameters, print its records as a
                                    table (add --json for the data packet itself)
  params PROVIDER                   print a provider's parameters
  seats LINE TRIP                   print the seat records of a trip
  sell LINE TRIP SEAT [--date YYYY-MM-DD] [--woman] [--reserve] [--place TEXT] [--together]
                                    store a seat record (sold to a man today by default);
                                    --together: travels with the passenger beside
                                    with --name: sells (or reserves) with a ticket and prints
                                    its PNR: --name NAME (--id NUMBER | --passport NUMBER
                                    --nationality CC) [--phone P] [--fare N] [--pnr PNR of
                                    the seat's reservation, to sell it]
  ticket PNR [--pdf FILE]           print a ticket, or write it as PDF
  find TEXT [--from D] [--to D]     tickets by PNR, ID or passport number, or phone
  cancel PNR                        cancel a ticket and free its seat
  passengers LINE TRIP [--date D] [--pdf FILE | --csv]
                                    the trip's passenger list; --csv: the electronic list
  slip LINE TRIP [--date D] [--pdf FILE]
                                    the trip's account slip: sales by branch
  report sales --from D --to D [--csv | --pdf FILE]
                                    tickets sold and cancelled, by branch and by line
  report occupancy LINE --from D --to D [--csv | --pdf FILE]
                                    taken seats out of 46 of each trip and day
  release LINE TRIP SEAT [--date YYYY-MM-DD]
                                    remove that seat's record
  apply PROVIDER FILE [--max-errors N]
                                    apply a delta (a JSON array; FILE - reads standard input)
  watch LINE TRIP DATE [--count N]  print that day's seats of the trip now and again each time
                                    any of them changes, until interrupted (or N changes)

Providers: tedariksefer, tedarikhat, tedarikgelen, tedariksifre, tedarikrapor, tedarikadet,
tdurum, tedarikdurum.

Exit codes: 0 done, 1 the server or the connection refused, 2 bad arguments.
)";

// Both streams buffer what they are given, so text that must appear at a certain moment, such as a
// prompt or a line of watch, needs a flush or Qt::endl.
QTextStream out(stdout);
QTextStream err(stderr);

// The defaults hold for whatever parse does not overwrite. One set serves all the commands, and a
// command does not complain about options it has no use for.
struct Options
{
    QString url;
    QString progId = QStringLiteral("Tirvana.seyahat");
    QString ca;
    // Read from the environment when the Options is made, before parse looks at the arguments, so
    // --branch wins over $TIRVANA_BRANCH.
    QString branch = qEnvironmentVariable("TIRVANA_BRANCH");
    bool passwordStdin = false;
    int timeout = 30;
    bool json = false;
    QString date = QDate::currentDate().toString(Qt::ISODate);
    bool woman = false;
    bool reserve = false;
    bool together = false;
    QString place;
    // Used by apply; sell and release pass 0 of their own.
    int maxErrors = 0;
    // Zero or less lets watch go on without end.
    int count = 0;
    bool csv = false;
    client::TicketOptions ticket;
    QStringList args;
};

// Ends the process from any depth, so callers need no return after it. Being noreturn also lets a
// function with a result, such as reportCommand, finish on this call.
[[noreturn]] void usageError(const QString &text)
{
    err << "seyahat: " << text << "\n\n" << kUsage;
    err.flush();
    std::exit(2);
}

// Options and plain arguments may be mixed: "sell --woman 7 70 12" leaves sell, 7, 70, 12 in args,
// so positions count without the options. When an option is repeated the last one wins. Only an
// unknown word starting with two dashes is refused, which lets the single "-" of apply through as
// an argument.
Options parse(const QStringList &arguments)
{
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        // Moves i on to the value, so the loop does not see that word again. The word is taken as
        // it is, even when it looks like an option: "--place --json" sets the place to "--json".
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                usageError(QStringLiteral("%1 needs a value").arg(a));
            return arguments.at(++i);
        };
        // The whole text must be a number that fits an int: "30" passes, "30s" and an empty value
        // end in a usage error.
        auto number = [&]() {
            bool ok = false;
            const int n = value().toInt(&ok);
            if (!ok)
                usageError(QStringLiteral("%1 needs a whole number").arg(a));
            return n;
        };
        // Acts as soon as it is met, so arguments after it are not looked at, while a bad one
        // before it has already ended the program.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            out.flush();
            std::exit(0);
        } else if (a == QLatin1String("--version")) {
            out << "seyahat " << TIRVANA_VERSION << Qt::endl;
            std::exit(0);
        } else if (a == QLatin1String("--url")) o.url = value();
        else if (a == QLatin1String("--progid")) o.progId = value();
        else if (a == QLatin1String("--ca")) o.ca = value();
        else if (a == QLatin1String("--branch")) o.branch = value();
        else if (a == QLatin1String("--password-stdin")) o.passwordStdin = true;
        else if (a == QLatin1String("--timeout")) o.timeout = number();
        else if (a == QLatin1String("--json")) o.json = true;
        else if (a == QLatin1String("--csv")) o.csv = true;
        else if (a == QLatin1String("--date")) o.date = value();
        else if (a == QLatin1String("--woman")) o.woman = true;
        else if (a == QLatin1String("--reserve")) o.reserve = true;
        else if (a == QLatin1String("--together")) o.together = true;
        else if (a == QLatin1String("--place")) o.place = value();
        else if (a == QLatin1String("--max-errors")) o.maxErrors = number();
        else if (a == QLatin1String("--count")) o.count = number();
        else if (a == QLatin1String("--name")) o.ticket.name = value();
        else if (a == QLatin1String("--id")) o.ticket.id = value();
        else if (a == QLatin1String("--passport")) o.ticket.passport = value();
        else if (a == QLatin1String("--nationality")) o.ticket.nationality = value();
        else if (a == QLatin1String("--phone")) o.ticket.phone = value();
        else if (a == QLatin1String("--fare")) o.ticket.fare = number();
        else if (a == QLatin1String("--pnr")) o.ticket.pnr = value();
        else if (a == QLatin1String("--pdf")) o.ticket.pdf = value();
        else if (a == QLatin1String("--from")) o.ticket.from = value();
        else if (a == QLatin1String("--to")) o.ticket.to = value();
        else if (a.startsWith(QLatin1String("--"))) usageError(QStringLiteral("unknown option %1").arg(a));
        else o.args << a;
    }
    // run and reportCommand call args.first() without checking, and rely on this.
    if (o.args.isEmpty())
        usageError(QStringLiteral("no command given"));
    return o;
}

// Tries the sources in order: standard input when asked for, then the environment, then the
// terminal with echo off.
QString readPassword(const Options &o)
{
    // Takes one line only, which leaves the rest of standard input for "apply PROVIDER -". The
    // environment is not consulted after this, even when the line is empty.
    if (o.passwordStdin) {
        std::string line;
        std::getline(std::cin, line);
        return QString::fromStdString(line);
    }
    const QString fromEnv = qEnvironmentVariable("TIRVANA_PASSWORD");
    // A variable that is set but empty counts as not set.
    if (!fromEnv.isEmpty())
        return fromEnv;
    // With input from a pipe or a file there is nobody to answer a prompt, so the program stops
    // here instead of taking a line of that input for the password.
    if (!isatty(STDIN_FILENO))
        usageError(QStringLiteral("no password: use --password-stdin or $TIRVANA_PASSWORD"));
    err << "Password for " << o.branch << ": ";
    // The prompt has to leave the buffer before getline blocks, or the user would wait before an
    // empty line.
    err.flush();
    termios old {};
    // The settings found are kept and only the echo bit is cleared in a copy, so line editing
    // still works while typing and the terminal gets back exactly what it had.
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter that ended the password was not echoed either, so the line is ended here.
    err << "\n";
    return QString::fromStdString(line);
}

// Text of one value for tables and seat lines. Arrays and objects come out empty, since toString
// gives text for strings only.
QString cellText(const QJsonValue &v)
{
    // Undefined is what at() returns past the end of a row, so a short row shows blank cells.
    if (v.isNull() || v.isUndefined())
        return {};
    // Fifteen significant digits keep 1234567 as it is, where the default of six would print
    // 1.23457e+06, and still show 0.1 as 0.1.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// Needs two passes over the rows, because a column is as wide as its longest cell or title. A
// title "Durum" (5) above a cell "satildi" (7) gives a column of 7 and a rule of 7 dashes. The
// metadata fixes the number of columns, so cells beyond it are not shown.
void printTable(const QJsonObject &packet)
{
    const QJsonArray fields = packet.value(QLatin1String("metadata")).toObject().value(QLatin1String("fields")).toArray();
    const QJsonArray rows = packet.value(QLatin1String("rows")).toArray();
    QStringList titles;
    for (const QJsonValue &f : fields)
        titles << f.toObject().value(QLatin1String("name")).toString();
    QList<int> widths;
    for (const QString &t : titles)
        widths << t.size();
    for (const QJsonValue &r : rows)
        for (int c = 0; c < widths.size(); ++c)
            widths[c] = std::max(widths[c], int(cellText(r.toArray().at(c)).size()));
    // Lays out titles, rule and records alike, so all three share the widths computed above.
    // cells.value(c) gives an empty text where a cell is lacking.
    auto line = [&](const QStringList &cells) {
        QStringList padded;
        for (int c = 0; c < widths.size(); ++c)
            padded << cells.value(c).leftJustified(widths[c]);
        out << padded.join(QStringLiteral("  ")).trimmed() << '\n';
    };
    line(titles);
    QStringList rule;
    for (int w : widths)
        rule << QString(w, QLatin1Char('-'));
    line(rule);
    for (const QJsonValue &r : rows) {
        QStringList cells;
        for (int c = 0; c < widths.size(); ++c)
            cells << cellText(r.toArray().at(c));
        line(cells);
    }
    out << rows.size() << (rows.size() == 1 ? " record\n" : " records\n");
}

// Decides the JSON type of a parameter given to fetch: "7" is sent as the number 7, while "7a", an
// empty text and a number too large for an int are sent as strings.
QJsonValue parseValue(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? QJsonValue(n) : QJsonValue(text);
}

// Index 0 is the command, so its first argument is 1. value() yields an empty text past the end,
// which fails toInt, so a missing argument and a malformed one end in the same usage error.
int intArg(const Options &o, int index, const char *what)
{
    bool ok = false;
    const int n = o.args.value(index).toInt(&ok);
    if (!ok)
        usageError(QStringLiteral("%1 must be a whole number").arg(QLatin1String(what)));
    return n;
}

// The records of a data packet as name-to-value objects.
QList<QJsonObject> recordsOf(const QJsonObject &packet)
{
    // Names and values are tied by position only: field i names cell i of each row.
    const QJsonArray fields = packet.value(QLatin1String("metadata")).toObject().value(QLatin1String("fields")).toArray();
    QList<QJsonObject> records;
    for (const QJsonValue &r : packet.value(QLatin1String("rows")).toArray()) {
        QJsonObject record;
        // Inserting an undefined value leaves the name out, so a row shorter than the field list
        // gives a record without its last names.
        for (int i = 0; i < fields.size(); ++i)
            record.insert(fields.at(i).toObject().value(QLatin1String("name")).toString(), r.toArray().at(i));
        records << record;
    }
    return records;
}

// One line of a day's seats: "HH:MM:SS 2 taken: 5 satildi kadin (Tokat), 7 siparis erkek (Sivas)".
QString seatLine(const QJsonObject &packet, const QString &date)
{
    // The packet holds the trip's seats without regard to the day, since watch sets only hat and
    // sefer; the day is picked out here by comparing the text of Tarih.
    QStringList seats;
    for (const QJsonObject &r : recordsOf(packet))
        if (r.value(QLatin1String("Tarih")).toString() == date)
            seats << QStringLiteral("%1 %2 %3 (%4)").arg(cellText(r.value(QLatin1String("Koltuk"))),
                                                         cellText(r.value(QLatin1String("Durum"))),
                                                         cellText(r.value(QLatin1String("Cins"))),
                                                         cellText(r.value(QLatin1String("Alindigi_yer"))));
    // The seats go in with the last arg call, so a percent sign in a place name is not taken for a
    // marker. With no seats the line ends after "0 taken".
    return QStringLiteral("%1 %2 taken%3%4").arg(QTime::currentTime().toString(Qt::ISODate))
        .arg(seats.size()).arg(seats.isEmpty() ? QString() : QStringLiteral(": "), seats.join(QStringLiteral(", ")));
}

// Prints the day's seats once, then sleeps in an event loop until a notification or the timer
// wakes it. The arguments are checked before the first call on the provider.
void watch(client::SeyahatClient &c, int object, const Options &o)
{
    const int line = intArg(o, 1, "LINE");
    const int trip = intArg(o, 2, "TRIP");
    const QString date = o.args.value(3);
    if (!QDate::fromString(date, Qt::ISODate).isValid())
        usageError(QStringLiteral("DATE must be a day as YYYY-MM-DD"));
    const int p = c.provider(object, QStringLiteral("tedariksefer"));
    c.setParams(p, {{QStringLiteral("hat"), line}, {QStringLiteral("sefer"), trip}});
    bool changed = false;
    QEventLoop loop;
    // Connected before watchSeats, so a change announced straight after the subscription is
    // caught. It may also arrive while another call waits for its answer, when the loop is not
    // running and quit has no effect; the flag keeps it for the next turn.
    QObject::connect(&c, &client::SeyahatClient::notified, &loop,
                     [&](const QString &method, const QJsonObject &) {
                         // Other notifications wake the loop too but leave the flag as it was, and
                         // a change already noted is not lost to them.
                         changed = changed || method == QLatin1String("seats.changed");
                         loop.quit();
                     });
    c.watchSeats(line, trip, QDate::fromString(date, Qt::ISODate));
    QTimer alive; // a closed connection ends the watch
    QObject::connect(&alive, &QTimer::timeout, &loop, &QEventLoop::quit);
    alive.start(1000);
    // Starting at -1 keeps the first print from counting as a change. With --count 2 the seats are
    // printed at -1, 0 and 1, three lines in all, and the loop ends when changes reaches 2.
    for (int changes = -1; o.count <= 0 || changes < o.count;) {
        // The flag is cleared before the records are fetched, so a change that arrives during the
        // fetch sets it again and brings another print. Several changes before one turn are shown
        // as one. The first turn does not touch the flag.
        if (changes < 0 || std::exchange(changed, false)) {
            c.reset(p);
            out << seatLine(c.getRecords(p, -1, true), date) << Qt::endl;
            ++changes;
            continue;
        }
        // The timer brings the loop back here every second even when no notification comes, so a
        // lost connection is noticed without one.
        if (!c.isConnected())
            throw client::Error(1, QStringLiteral("The server closed the connection"));
        loop.exec();
    }
}

// Turns refused rows into a failure: each goes to standard error with its row number, then the
// exception keeps the caller from printing "stored" or "released". An answer without an errors
// list counts as success.
void reportApply(const QJsonObject &result)
{
    const QJsonArray errors = result.value(QLatin1String("errors")).toArray();
    for (const QJsonValue &e : errors)
        err << "row " << e.toObject().value(QLatin1String("row")).toInt() << ": "
            << e.toObject().value(QLatin1String("message")).toString() << '\n';
    if (!errors.isEmpty())
        throw client::Error(1, QStringLiteral("%1 row(s) refused").arg(errors.size()));
}

// Serves passengers, slip and report, the three commands run sends here, and returns the text to
// print. The argument count includes the command, so "slip 7 70" makes 3.
QString reportCommand(client::SeyahatClient &c, const Options &o)
{
    const QString command = o.args.first();
    const client::ReportOptions r{o.date, o.ticket.from, o.ticket.to, o.ticket.pdf, o.csv};
    if (command != QLatin1String("report")) {
        if (o.args.size() != 3)
            usageError(QStringLiteral("%1 needs LINE and TRIP").arg(command));
        if (command == QLatin1String("slip") && o.csv)
            usageError(QStringLiteral("the account slip has no CSV"));
        return command == QLatin1String("passengers")
                   ? client::passengerList(c, intArg(o, 1, "LINE"), intArg(o, 2, "TRIP"), r)
                   : client::accountSlip(c, intArg(o, 1, "LINE"), intArg(o, 2, "TRIP"), r);
    }
    // Only their presence is checked; the dates go on to the server as typed.
    if (r.from.isEmpty() || r.to.isEmpty())
        usageError(QStringLiteral("report needs --from and --to"));
    const QString which = o.args.value(1);
    if (which == QLatin1String("sales") && o.args.size() == 2)
        return client::salesReport(c, r);
    if (which == QLatin1String("occupancy") && o.args.size() == 3)
        return client::occupancyReport(c, intArg(o, 2, "LINE"), r);
    // Reached by an unknown report name and also by a known one with the wrong number of
    // arguments, such as "occupancy" without its line.
    usageError(QStringLiteral("report is \"sales\" or \"occupancy LINE\""));
}

// The order matters: timeout and certificates are set before connecting, login comes before any
// command but discover, and the object is created only for commands that work through a provider.
int run(const Options &o)
{
    client::SeyahatClient c;
    // The option is in seconds and the client counts in milliseconds, so the default 30 becomes
    // 30000.
    c.setTimeout(o.timeout * 1000);
    if (!o.ca.isEmpty())
        c.setCaCertificates(o.ca);
    // An explicit address wins over the registration.
    if (!o.url.isEmpty())
        c.connectTo(QUrl(o.url));
    else
        c.connectByProgId(o.progId);

    const QString command = o.args.first();
    if (command == QLatin1String("discover")) {
        out << QJsonDocument(c.discover()).toJson(QJsonDocument::Indented);
        return 0;
    }
    // Each command handled below must be listed here, or it is refused as unknown. The check
    // stands before the login so that a mistyped command does not first ask for a password.
    static const QStringList known = {"providers", "fetch", "params", "seats", "sell", "release",
                                      "apply", "watch", "ticket", "find", "cancel",
                                      "passengers", "slip", "report"};
    if (!known.contains(command))
        usageError(QStringLiteral("unknown command %1").arg(command));
    if (o.branch.isEmpty())
        usageError(QStringLiteral("no branch: use --branch or $TIRVANA_BRANCH"));
    c.login(o.branch, readPassword(o));
    // The ticket commands need no workstation object.
    if (command == QLatin1String("sell") && !o.ticket.name.isEmpty()) {
        // A passenger name selects this path; without one, sell goes on to store a plain seat
        // record through tedarikdurum further down.
        out << client::sellTicket(c, {{QStringLiteral("line"), intArg(o, 1, "LINE")},
                                      {QStringLiteral("trip"), intArg(o, 2, "TRIP")},
                                      {QStringLiteral("seat"), intArg(o, 3, "SEAT")},
                                      {QStringLiteral("date"), o.date},
                                      {QStringLiteral("reserve"), o.reserve},
                                      {QStringLiteral("together"), o.together},
                                      {QStringLiteral("sex"), o.woman ? QStringLiteral("kadin")
                                                                      : QStringLiteral("erkek")}},
                                  o.ticket);
        c.close();
        return 0;
    }
    if (command == QLatin1String("ticket") || command == QLatin1String("find")
        || command == QLatin1String("cancel")) {
        if (o.args.size() != 2)
            usageError(QStringLiteral("%1 needs one argument").arg(command));
        if (command == QLatin1String("ticket"))
            out << client::showTicket(c, o.args.at(1), o.ticket);
        else if (command == QLatin1String("find"))
            out << client::findTickets(c, o.args.at(1), o.ticket);
        else
            out << client::cancelTicket(c, o.args.at(1));
        c.close();
        return 0;
    }
    if (command == QLatin1String("passengers") || command == QLatin1String("slip")
        || command == QLatin1String("report")) {
        out << reportCommand(c, o);
        c.close();
        return 0;
    }
    // The program id also names the object to create, so --progid has its effect even when --url
    // chose the server.
    const int object = c.createObject(o.progId);

    // The chain needs no final else: a name in the known list is either handled above or has its
    // branch here.
    if (command == QLatin1String("providers")) {
        for (const QString &name : c.providerNames(object))
            out << name << '\n';
    } else if (command == QLatin1String("fetch") || command == QLatin1String("params")) {
        if (o.args.size() < 2)
            usageError(QStringLiteral("%1 needs a provider name").arg(command));
        const int p = c.provider(object, o.args.at(1));
        if (command == QLatin1String("params")) {
            out << QJsonDocument(c.getParams(p)).toJson(QJsonDocument::Indented);
        } else {
            QJsonObject params;
            for (const QString &a : o.args.mid(2)) {
                // Splits at the first equals sign, so a value may contain others: "a=b=c" sets a
                // to "b=c". Position 0 would mean an empty name and is refused like a missing
                // sign, while "a=" passes with an empty value.
                const int eq = a.indexOf(QLatin1Char('='));
                if (eq <= 0)
                    usageError(QStringLiteral("parameters are NAME=VALUE, not %1").arg(a));
                params.insert(a.left(eq), parseValue(a.mid(eq + 1)));
            }
            // Without NAME=VALUE arguments no parameters are sent, and the provider is read with
            // those it has.
            const QJsonObject packet = params.isEmpty() ? c.getRecords(p, -1, true)
                                                        : c.getRecords(p, params, -1, true);
            if (o.json)
                out << QJsonDocument(packet).toJson(QJsonDocument::Indented);
            else
                printTable(packet);
        }
    } else if (command == QLatin1String("seats")) {
        const int p = c.provider(object, QStringLiteral("tedariksefer"));
        printTable(c.getRecords(p, {{QStringLiteral("hat"), intArg(o, 1, "LINE")}, {QStringLiteral("sefer"), intArg(o, 2, "TRIP")}}));
    } else if (command == QLatin1String("sell")) {
        const int p = c.provider(object, QStringLiteral("tedarikdurum"));
        // The place falls back to the branch name when --place is not given.
        const QJsonObject values{{QStringLiteral("Tarih"), o.date},
                                 {QStringLiteral("Hat"), intArg(o, 1, "LINE")},
                                 {QStringLiteral("Sefer"), intArg(o, 2, "TRIP")},
                                 {QStringLiteral("Koltuk"), intArg(o, 3, "SEAT")},
                                 {QStringLiteral("Durum"), o.reserve ? QStringLiteral("siparis") : QStringLiteral("satildi")},
                                 {QStringLiteral("Cins"), o.woman ? QStringLiteral("kadin") : QStringLiteral("erkek")},
                                 {QStringLiteral("Alindigi_yer"), o.place.isEmpty() ? o.branch : o.place}};
        QJsonObject row{{QStringLiteral("state"), QStringLiteral("insert")},
                        {QStringLiteral("values"), values}};
        // The mark stands beside state and values, not among the values, because it is not a field
        // of the seat record.
        if (o.together)
            row.insert(QStringLiteral("together"), true);
        reportApply(c.applyUpdates(p, {row}, 0));
        out << "stored\n";
    } else if (command == QLatin1String("release")) {
        // Removing a record takes its full contents, so the trip's records are fetched first and
        // those matching both seat and day are sent back whole as the originals to delete.
        const int p = c.provider(object, QStringLiteral("tedariksefer"));
        const QJsonObject trip{{QStringLiteral("hat"), intArg(o, 1, "LINE")}, {QStringLiteral("sefer"), intArg(o, 2, "TRIP")}};
        QJsonArray delta;
        for (const QJsonObject &original : recordsOf(c.getRecords(p, trip))) {
            if (original.value(QLatin1String("Koltuk")).toInt() == intArg(o, 3, "SEAT")
                && original.value(QLatin1String("Tarih")).toString() == o.date)
                delta.append(QJsonObject{{QStringLiteral("state"), QStringLiteral("delete")}, {QStringLiteral("original"), original}});
        }
        // Without a match nothing is sent, and the user is told so instead of reading "released".
        if (delta.isEmpty())
            throw client::Error(1, QStringLiteral("That seat has no record on %1").arg(o.date));
        reportApply(c.applyUpdates(p, delta, 0));
        out << "released\n";
    } else if (command == QLatin1String("watch")) {
        watch(c, object, o);
    } else if (command == QLatin1String("apply")) {
        if (o.args.size() < 3)
            usageError(QStringLiteral("apply needs a provider and a file"));
        QFile f;
        // Both arms are true when opening fails. The second uses the comma to set the file name
        // before it opens the file.
        if (o.args.at(2) == QLatin1String("-") ? !f.open(stdin, QIODevice::ReadOnly)
                                               : (f.setFileName(o.args.at(2)), !f.open(QIODevice::ReadOnly)))
            throw client::Error(1, QStringLiteral("Cannot read %1").arg(o.args.at(2)));
        // Text that is not valid JSON gives a null document, so it is refused by the same test as
        // JSON that is not an array, before a provider is asked for.
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (!doc.isArray())
            throw client::Error(1, QStringLiteral("A delta is a JSON array"));
        // The answer is printed as it came, including refused rows, without passing through
        // reportApply.
        const QJsonObject result = c.applyUpdates(c.provider(object, o.args.at(1)), doc.array(), o.maxErrors);
        out << QJsonDocument(result).toJson(QJsonDocument::Indented);
    }
    // The release is itself a call to the server, so it has to precede close.
    c.releaseObject(object);
    c.close();
    return 0;
}

} // namespace

// The application object comes first because the arguments are read from it and the event loop in
// watch needs it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(QCoreApplication::arguments());
    try {
        return run(options);
    } catch (const client::Error &e) {
        // Whatever the command had already printed leaves the buffer before the error message is
        // written.
        out.flush();
        err << "seyahat: " << e.message() << '\n';
        return 1;
    }
}
