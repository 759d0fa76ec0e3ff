/*
 * Fills a fresh store and sells tickets through tickets::Office, so that the windows under test
 * read rows made by the real selling code. The constructor adds branches and lines; a test then
 * adds its trips and calls sell, whose returned ticket holds the PNR to look for. External
 * programs read the produced documents back as text.
 */
#pragma once

// A store with three branches, two lines and tickets sold on them through the company's own
// ticket office, for the head office windows; helpers to read their documents back.

#include "tirvana/tirvanafixture.h"

#include "helpers/programs.h"

#include "company/tickets.h"

#include <QDir>
#include <QSqlQuery>

// Both numbers have correct check digits. For 12345678950 the odd places sum to 25 and the even
// ones to 20: 25 * 7 - 20 = 155 gives the tenth digit 5, and the first ten digits sum to 50, which
// gives the last digit 0.
inline const QString kAyseId = QStringLiteral("10000000146");
inline const QString kCanId = QStringLiteral("12345678950");

inline QString output(const QString &program, const QStringList &arguments)
{
    return testing_support::runProgram(program, arguments);
}

inline QString pdfText(const QString &file)
{
    // -layout keeps words of one printed line together, and the final dash sends the text to
    // standard output, where runProgram can collect it.
    return output(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

class HeadOfficeTest : public TirvanaTest
{
protected:
    HeadOfficeTest()
    {
        for (const char *branch : {"Tokat", "Sivas", "Amasya"})
            store.db()
                .exec(QStringLiteral("INSERT INTO sube VALUES (?, NULL, '', '', '')"),
                      {QString::fromUtf8(branch)})
                .finish();
        addLine(QStringLiteral("Tokat"), 120, QStringLiteral("Ankara"), 450);
        addLine(QStringLiteral("Sivas"), 300, QStringLiteral("İzmir"), 700);
    }

    void addLine(const QString &from, int hat, const QString &to, int fare)
    {
        // No column names are given, so the values must keep the order of the table's columns; the
        // same holds for sube and sefer.
        store.db()
            .exec(QStringLiteral("INSERT INTO hatlar VALUES (?,?,?,?,?,?,?)"),
                  {from, hat, to, QStringLiteral("pazartesi"), 1, QString(), fare})
            .finish();
    }

    void addTrip(int no, int hat, const QString &time)
    {
        store.db()
            .exec(QStringLiteral("INSERT INTO sefer VALUES (?,?,?,?,?,?,?,?)"),
                  {no, QStringLiteral("pazartesi"), QStringLiteral("Kelkit"), hat,
                   QStringLiteral("6 saat"), time, QString(), QString()})
            .finish();
    }

    struct SaleOf
    {
        QDate date;
        int line = 120;
        int trip = 9;
        int seat = 1;
        QString name;
        QString id; // a Turkish ID number, or a passport number with nationality
        QString phone;
        QString branch = QStringLiteral("Tokat");
        bool reserve = false;
        QString nationality;
        std::optional<int> fare;
    };

    tickets::Ticket sell(const SaleOf &s)
    {
        tickets::Sale sale;
        sale.date = s.date;
        sale.line = s.line;
        sale.trip = s.trip;
        sale.seat = s.seat;
        sale.reserve = s.reserve;
        sale.fare = s.fare;
        sale.passenger.name = s.name;
        sale.passenger.phone = s.phone;
        sale.passenger.sex = QStringLiteral("kadin");
        // Without an ID the passenger's identity stays unset. With one, the nationality decides:
        // "DE" makes it a passport, an empty text a Turkish ID with nationality TR.
        if (!s.id.isEmpty()) {
            const bool passport = !s.nationality.isEmpty();
            sale.passenger.idKind = passport ? tickets::kPassport : tickets::kTurkishId;
            sale.passenger.idNumber = s.id;
            sale.passenger.nationality = passport ? s.nationality : QStringLiteral("TR");
        }
        tickets::Office office(store.db(), {}, {});
        return office.sell(sale, s.branch, QDateTime::currentDateTime());
    }

    QString scratchFile(const QString &name) const
    {
        return QDir(store.scratch()).filePath(name);
    }

    // Worked out once per test, so dates agree even if midnight passes while it runs.
    const QDate tomorrow = QDate::currentDate().addDays(1);
};
