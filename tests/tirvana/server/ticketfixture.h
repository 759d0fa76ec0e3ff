/*
 * Adds lines, fares and branches straight to the store behind ServerTest's running server, then
 * sells and reads tickets through clients. sell() and get() return the result of a call, while
 * refusal() sends the request raw and turns an error answer into text. The constructor stores no
 * trip: a test adds the ones it needs with addTrip(), kTrip being the one that saleParams() names.
 */
#pragma once

// A server with two lines (from Tokat and from Sivas), three branches and a client logged in
// as Tokat; helpers to sell, read tickets and run programs.

#include "serverfixture.h"

#include "helpers/programs.h"

#include "Tirvana/data/Dataunit.h"
#include "Tirvana/server/ticketservice.h"
#include "company/password.h"
#include "company/seatrules.h"
#include "company/tables.h"
#include "company/tickets.h"
#include "platform/db/error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>

constexpr int kLine = 3; // leaves from Tokat
constexpr int kSivasLine = 4;
constexpr int kTrip = 30;
inline const QString kValidId = QStringLiteral("10000000146");
inline const QString kOtherValidId = QStringLiteral("12345678950");

// An empty id or phone is left out of the object, so the server sees a missing field and not an
// empty one.
inline QJsonObject passenger(const QString &name, const QString &id, const QString &phone = {})
{
    QJsonObject p{{QStringLiteral("name"), name}};
    if (!id.isEmpty())
        p.insert(QStringLiteral("id"), id);
    if (!phone.isEmpty())
        p.insert(QStringLiteral("phone"), phone);
    return p;
}

class TicketTest : public ServerTest
{
protected:
    TicketTest()
    {
        store.addLine(kLine, QStringLiteral("Tokat"));
        store.addLine(kSivasLine, QStringLiteral("Sivas"));
        // Without a WHERE this sets the fare of every line, so it has to come after both addLine()
        // calls.
        store.db().exec(QStringLiteral("UPDATE hatlar SET fiyat=450")).finish();
        // Tokat is there already from ServerTest. The shared password lets connectClient() log in
        // as any of the three.
        for (const char *branch : {"Sivas", "Amasya"})
            store.db()
                .exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES (?,?)"),
                      {QLatin1String(branch), passwords::hash(kPassword)})
                .finish();
        c = connectClient();
    }

    // Trip and date are fixed to kTrip and tomorrow; a test of another trip has to replace those
    // keys.
    QJsonObject saleParams(int seat, const QJsonObject &who, int line = kLine) const
    {
        return {{QStringLiteral("line"), line},
                {QStringLiteral("trip"), kTrip},
                {QStringLiteral("date"), day.toString(Qt::ISODate)},
                {QStringLiteral("seat"), seat},
                {QStringLiteral("passenger"), who}};
    }

    QJsonObject sell(const QJsonObject &params, client::SeyahatClient *by = nullptr)
    {
        return (by ? by : c.get())->call(QStringLiteral("tickets.sell"), params).toObject();
    }

    // The error a call is answered with: "reason field: message".
    QString refusal(const QString &method, const QJsonObject &params,
                    client::SeyahatClient *by = nullptr)
    {
        // sendRaw() gives the whole reply, and with it the error's data, where codeOf() keeps only
        // the code and the message.
        const QJsonObject reply
            = (by ? by : c.get())
                  ->sendRaw(QString::fromUtf8(
                      QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                                {QStringLiteral("id"), 99},
                                                {QStringLiteral("method"), method},
                                                {QStringLiteral("params"), params}})
                          .toJson(QJsonDocument::Compact)));
        const QJsonObject error = reply.value(QLatin1String("error")).toObject();
        if (error.isEmpty())
            return QStringLiteral("accepted");
        const QJsonObject data = error.value(QLatin1String("data")).toObject();
        // One arg() call with three strings fills all places at once, so a "%1" within a message
        // stays as it is. An error without data gives " : message".
        return QStringLiteral("%1 %2: %3")
            .arg(data.value(QLatin1String("reason")).toString(),
                 data.value(QLatin1String("field")).toString(),
                 error.value(QLatin1String("message")).toString());
    }

    // One column of every ticket, by seat.
    QStringList ticketColumn(const char *column)
    {
        // The column goes into the statement as it stands, so it must come from the test's own
        // code. The sale time settles the order when a seat has more than one ticket.
        QSqlQuery q
            = store.db().exec(QStringLiteral("SELECT %1 FROM bilet ORDER BY koltuk, satis_zamani")
                                  .arg(QLatin1String(column)));
        QStringList out;
        // NULL reads as "-", which tells it from an empty string.
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("-") : q.value(0).toString());
        q.finish();
        return out;
    }

    QJsonObject get(const QString &pnr, client::SeyahatClient *by = nullptr)
    {
        return (by ? by : c.get())
            ->call(QStringLiteral("tickets.get"), {{QStringLiteral("pnr"), pnr}})
            .toObject();
    }

    static QString field(const QJsonObject &ticket, const char *name)
    {
        // Looks within the ticket's passenger, not in the ticket itself; if either is missing the
        // result is an empty string.
        return ticket.value(QLatin1String("passenger"))
            .toObject()
            .value(QLatin1String(name))
            .toString();
    }

    void writeIni(const QByteArray &text)
    {
        // This is below the directory that ServerTest put in XDG_CONFIG_HOME. Each call replaces
        // the whole file. A failed ASSERT leaves only this helper, and the test goes on.
        QDir(config.path()).mkpath(QStringLiteral("tirvana"));
        QFile ini(config.filePath(QStringLiteral("tirvana/server.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
    }

    void addTrip(int line, int trip, const QTime &saat)
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO sefer (sefer_no, hat, saat) VALUES (?,?,?)"),
                  {trip, line, store.db().dialect().toStore(saat, db::FieldType::Time)})
            .finish();
    }

    // Runs a program to its end with the event loop running (the server answers meanwhile);
    // returns its standard output, or "exit N: stderr" when it fails.
    QString run(const QString &program, const QStringList &arguments)
    {
        // The password goes to the program through a copy of the environment; the test's own
        // environment stays as it was.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIRVANA_PASSWORD"), kPassword);
        return testing_support::runProgram(program, arguments, env);
    }

    std::unique_ptr<client::SeyahatClient> c;
    // Taken once for the fixture, so a sale and the later checks use the same date even if
    // midnight passes between them.
    const QDate day = QDate::currentDate().addDays(1);
};

