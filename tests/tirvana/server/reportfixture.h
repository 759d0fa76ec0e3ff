/*
 * Writes tickets and seat records straight into the store, then calls the server and reduces its
 * JSON, PDF or CSV answers to short strings that compare easily. Tickets and seat records are
 * filled separately, so either can exist without the other. A document passes through
 * saveDocument() into a scratch file, from there through an outside program, and comes back as
 * that program's output. Changing a ticket in the constructor changes the totals that tests can
 * expect.
 */
#pragma once

// The reports' fixture, and helpers to ask for the reports and read their documents back.

#include "ticketfixture.h"

#include "helpers/printers.h"
#include "company/reports.h"

constexpr int kLateTrip = 31;
constexpr int kSivasTrip = 40;

// Three trips of two lines: tomorrow's trip 30 of line 3 (Tokat - Ankara) with sales of three
// branches, a cancelled sale, a lapse, a cancelled reservation and two seats taken without a
// passenger; line 4 (Sivas - Ankara) tomorrow; and trip 30 two days ago, its seat records
// purged, its tickets kept.
class ReportTest : public TicketTest
{
protected:
    ReportTest()
    {
        addTrip(kLine, kTrip, QTime(8, 0));
        addTrip(kLine, kLateTrip, QTime(20, 0));
        addTrip(kSivasLine, kSivasTrip, QTime(9, 0));
        // Ten o'clock of the fixture's today, not the time on the clock, so the order of sales and
        // cancellations is the same at whatever hour the test runs.
        const QString now = stamp(today, "10:00:00");
        // seat, state, name, id kind, id, nationality, sex, phone, fare, seller, sold, cancelled
        ticket(day, kLine, kTrip, 1, "satildi", "Ayşe Çelik", "tc", kValidId, "TR", "kadin",
               "905320000001", 450, "Tokat", now);
        // The fares of this trip differ, so a mixed-up branch shows in the sums: seats 1, 2 and 5,
        // still sold, come to 450 + 500 + 400 = 1350.
        ticket(day, kLine, kTrip, 2, "satildi", "Şükrü Öztürk", "tc", kOtherValidId, "TR",
               "erkek", "905320000002", 500, "Sivas", stamp(today, "11:00:00"));
        // Sold yesterday, as is seat 9 below; the two fares sold on that day sum to 850.
        ticket(day, kLine, kTrip, 5, "satildi", "Jürgen Groß", "pasaport", "X1234567", "DE",
               "erkek", "", 400, "Amasya", stamp(today.addDays(-1), "18:00:00"));
        ticket(day, kLine, kTrip, 7, "siparis", "İlknur Ağaoğlu", "", "", "", "kadin",
               "905320000004", 450, "Amasya", now);
        // Sold a second before midnight, cancelled at midnight: two days' figures.
        ticket(day, kLine, kTrip, 9, "iptal", "Ömer Işık", "tc", kValidId, "TR", "erkek", "",
               450, "Sivas", stamp(today.addDays(-1), "23:59:59"), stamp(today, "00:00:00"));
        // Ended by lapsing, not by a cancellation: ticket() takes it for a former reservation from
        // the state alone.
        ticket(day, kLine, kTrip, 11, "suresi_doldu", "Gül Şen", "", "", "", "kadin",
               "905320000006", 450, "Tokat", now, stamp(today, "10:30:00"));
        // The empty ID kind is what makes this a cancelled reservation: ticket() stores "siparis"
        // as its earlier state, where seat 9, with "tc", gets "satildi".
        ticket(day, kLine, kTrip, 14, "iptal", "Çağla Ünal", "", "", "", "kadin",
               "905320000007", 450, "Amasya", now, stamp(today, "10:40:00"));
        // Seats 9, 11 and 14 have ended tickets and so no record here, while 12 and 13 have a
        // record and no ticket. That makes six taken seats, four "satildi" and two "siparis".
        for (const auto &[seat, state, sex, place] :
             {std::tuple{1, "satildi", "kadin", "Tokat"}, std::tuple{2, "satildi", "erkek", "Sivas"},
              std::tuple{5, "satildi", "erkek", "Amasya"},
              std::tuple{7, "siparis", "kadin", "Amasya"},
              std::tuple{12, "satildi", "erkek", "Tokat"},
              std::tuple{13, "siparis", "kadin", "Sivas"}})
            store.addSeat(day, kLine, kTrip, seat, QLatin1String(state), QLatin1String(sex),
                          QLatin1String(place));
        ticket(day, kSivasLine, kSivasTrip, 1, "satildi", "Zeynep Doğan", "tc", kValidId, "TR",
               "kadin", "", 300, "Tokat", now);
        ticket(day, kSivasLine, kSivasTrip, 3, "satildi", "Hüseyin Kılıç", "tc", kOtherValidId,
               "TR", "erkek", "", 300, "Sivas", now);
        store.addSeat(day, kSivasLine, kSivasTrip, 1, QStringLiteral("satildi"),
                      QStringLiteral("kadin"), QStringLiteral("Tokat"));
        store.addSeat(day, kSivasLine, kSivasTrip, 3);
        // Sold three days ago, the day before that trip. Line and trip number are the same as
        // tomorrow's, so only the date tells the two trips apart.
        const QString longAgo = stamp(past.addDays(-1), "09:00:00");
        ticket(past, kLine, kTrip, 1, "satildi", "Emine Yıldız", "tc", kValidId, "TR", "kadin",
               "", 450, "Tokat", longAgo);
        ticket(past, kLine, kTrip, 2, "satildi", "Ali Veli", "tc", kOtherValidId, "TR", "erkek",
               "", 450, "Amasya", longAgo);
        ticket(past, kLine, kTrip, 3, "siparis", "Fatma Kara", "", "", "", "kadin",
               "905320000009", 450, "Tokat", longAgo);
        // These logins work because TicketTest's constructor has already stored both branches with
        // kPassword.
        sivas = connectClient(QStringLiteral("Sivas"));
        amasya = connectClient(QStringLiteral("Amasya"));
    }

    // Gives text such as 2027-01-01T10:00:00, which sorts as text in order of time.
    static QString stamp(const QDate &d, const char *time)
    {
        return d.toString(Qt::ISODate) + u'T' + QLatin1String(time);
    }

    // Inserts directly into bilet, without asking the server, so a test can have sale times in the
    // past and tickets that have already ended. It adds no seat record; that takes a separate
    // addSeat().
    void ticket(const QDate &date, int line, int trip, int seat, const char *state,
                const QString &name, const char *idKind, const QString &id,
                const char *nationality, const char *sex, const char *phone, int fare,
                const char *seller, const QString &soldAt, const QString &cancelledAt = {})
    {
        const db::Dialect &d = store.db().dialect();
        // An empty string is passed on as an invalid QVariant, Qt's way to bind NULL, and not as
        // empty text.
        const auto text = [&](const QString &s) {
            return d.toStore(s.isEmpty() ? QVariant() : QVariant(s), db::FieldType::String);
        };
        // What an ended ticket was: the fixture's cancelled tickets with an ID were sales.
        const QString before = qstrcmp(state, "suresi_doldu") == 0 ? QStringLiteral("siparis")
                               : qstrcmp(state, "iptal") != 0 ? QString()
                               : *idKind ? QStringLiteral("satildi")
                                         : QStringLiteral("siparis");
        // The fixed 0 is basim. iptal_sube gets the seller's name whenever a cancellation time is
        // given, so this helper can't make a ticket that one branch sold and another cancelled.
        store.db()
            .exec(QStringLiteral("INSERT INTO bilet (pnr, tarih, hat, sefer, koltuk, durum, adi,"
                                 " kimlik_turu, kimlik_no, uyruk, cins, telefon, ucret,"
                                 " satan_sube, satis_zamani, iptal_zamani, iptal_sube, basim,"
                                 " onceki_durum) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)"),
                  {pnrOf(date, line, seat),
                   d.toStore(date, db::FieldType::Date), line, trip, seat,
                   QLatin1String(state), name, text(QLatin1String(idKind)), text(id),
                   text(QLatin1String(nationality)), QLatin1String(sex),
                   text(QLatin1String(phone)), fare, QLatin1String(seller), soldAt,
                   text(cancelledAt),
                   text(cancelledAt.isEmpty() ? QString() : QLatin1String(seller)), text(before)})
            .finish();
    }

    // The fixture's PNRs, one per day, line and seat.
    QString pnrOf(const QDate &date, int line, int seat) const
    {
        return QStringLiteral("%1%2%3KAXY")
            .arg(QChar(date == day ? u'D' : u'P'))
            .arg(line)
            .arg(seat, 2, 10, QLatin1Char('0'));
    }

    // Asks as Tokat unless another client is given. An answer that is not an object comes back as
    // an empty one.
    QJsonObject ask(const QString &method, QJsonObject params,
                    client::SeyahatClient *by = nullptr)
    {
        return (by ? by : c.get())->call(method, params).toObject();
    }

    QJsonObject tripParams(const QDate &date = {}, int line = kLine, int trip = kTrip) const
    {
        // The default date is an invalid one and stands for day, tomorrow.
        return {{QStringLiteral("date"), (date.isValid() ? date : day).toString(Qt::ISODate)},
                {QStringLiteral("line"), line},
                {QStringLiteral("trip"), trip}};
    }

    QJsonObject periodParams(const QDate &from, const QDate &to) const
    {
        return {{QStringLiteral("from"), from.toString(Qt::ISODate)},
                {QStringLiteral("to"), to.toString(Qt::ISODate)}};
    }

    // "sold/fares/cancelled/cancelledFares"
    static QString takings(const QJsonValue &t)
    {
        // A missing key counts as 0. Three sales of 1350 in all and one cancellation of 450 read
        // "3/1350/1/450".
        const QJsonObject o = t.toObject();
        return QStringLiteral("%1/%2/%3/%4")
            .arg(o.value(QLatin1String("sold")).toInt())
            .arg(o.value(QLatin1String("fares")).toInt())
            .arg(o.value(QLatin1String("cancelled")).toInt())
            .arg(o.value(QLatin1String("cancelledFares")).toInt());
    }

    // The same form as takings(), from the struct instead of the JSON, so both can be compared as
    // strings. The two formats must stay alike.
    static QString asText(const reports::Takings &t)
    {
        return QStringLiteral("%1/%2/%3/%4").arg(t.sold).arg(t.fares).arg(t.cancelled).arg(
            t.cancelledFares);
    }

    // Each row as "name sold/fares/cancelled/cancelledFares".
    static QStringList takingsRows(const QJsonValue &rows, const char *name)
    {
        // The figures stand in the row object beside its name. toVariant() lets the name be a
        // number as well as text, as in "Tokat 2/900/0/0" or "3 2/900/0/0".
        QStringList out;
        for (const QJsonValue &r : rows.toArray())
            out << r.toObject().value(QLatin1String(name)).toVariant().toString() + u' '
                       + takings(r);
        return out;
    }

    // Writes a document answered as base64 or text to a file of the scratch directory.
    QString saveDocument(const QJsonObject &reply, const QString &name)
    {
        const QString path = QDir(store.scratch()).filePath(name);
        // The file is closed, and so written out, when f goes out of scope on return; the programs
        // that read it start only after that. A reply with neither key leaves it empty.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (reply.contains(QLatin1String("pdf")))
            f.write(QByteArray::fromBase64(reply.value(QLatin1String("pdf")).toString().toLatin1()));
        else
            f.write(reply.value(QLatin1String("csv")).toString().toUtf8());
        return path;
    }

    QString pdfText(const QJsonObject &reply, const QString &name)
    {
        EXPECT_EQ(reply.value(QLatin1String("contentType")).toString(),
                  QStringLiteral("application/pdf"));
        // "-layout" keeps what stands side by side on the page on one line, and "-" sends the text
        // to standard output. If pdftotext fails, the result is run()'s "exit N" text, which then
        // fails the test's comparison.
        return run(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), saveDocument(reply, name), QStringLiteral("-")});
    }

    // The CSV's rows as Python's csv module reads them, each row's fields joined by "|".
    QStringList csvRows(const QJsonObject &reply, const QString &name)
    {
        EXPECT_EQ(reply.value(QLatin1String("contentType")).toString(),
                  QStringLiteral("text/csv; charset=utf-8"));
        const QString path = saveDocument(reply, name);
        // newline='' leaves line breaks within quoted fields to the csv module, and strict=True
        // turns bad quoting into an error, which shows as run()'s "exit N" text. The rows are
        // written as encoded bytes, so Turkish letters don't depend on the locale.
        const QString out = run(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv,sys\n"
                            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                            "    for row in csv.reader(f, strict=True):\n"
                            "        sys.stdout.buffer.write(('|'.join(row) + '\\n').encode())\n"),
             path});
        // Empty rows are dropped here, and a line break within a field would split its row in two.
        return out.split(u'\n', Qt::SkipEmptyParts);
    }

    // Set before the constructor's body runs, which already stores tickets under this date.
    const QDate past = today.addDays(-2);
    // As members of the derived class, both connections end before ~ServerTest() stops the server.
    std::unique_ptr<client::SeyahatClient> sivas;
    std::unique_ptr<client::SeyahatClient> amasya;
};
