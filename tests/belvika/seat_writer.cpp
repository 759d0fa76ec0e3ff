// Writes seat records into the store of alias "yol" from a process of its own.
//
//   seat_writer append MARKER FIRST COUNT [--wait]
//       appends COUNT records, one by one, with the seats FIRST, FIRST+1, ... and MARKER as
//       the place of sale
//   seat_writer change SEAT NEWSEAT [--wait]
//       gives the first record of SEAT the seat NEWSEAT
//
// With --wait it prints "ready" once the table is open and starts writing on the first line
// of input, so that several writers can be let go together.

#include "platform/db/database.h"
#include "platform/db/error.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QDate>

#include <iostream>
#include <string>

namespace {

const QDate kDay(2024, 5, 1);

int write(const QStringList &args, bool wait)
{
    db::Table seats;
    seats.setTableName(QStringLiteral("durum.DB"));
    seats.Open();
    if (wait) {
        std::cout << "ready" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    }
    if (args.value(0) == QLatin1String("append") && args.size() == 4) {
        const QString marker = args.at(1);
        const int first = args.at(2).toInt();
        const int count = args.at(3).toInt();
        for (int i = 0; i < count; ++i) {
            seats.Append();
            seats.FieldByName(QStringLiteral("Tarih"))->setValue(kDay);
            seats.FieldByName(QStringLiteral("Hat"))->setAsInteger(7);
            seats.FieldByName(QStringLiteral("Sefer"))->setAsInteger(3);
            seats.FieldByName(QStringLiteral("Durum"))->setAsString(QStringLiteral("satildi"));
            seats.FieldByName(QStringLiteral("Cins"))->setAsString(QStringLiteral("kadin"));
            seats.FieldByName(QStringLiteral("Koltuk"))->setAsInteger(first + i);
            seats.FieldByName(QStringLiteral("Alindigi_yer"))->setAsString(marker);
            seats.Post();
        }
        return 0;
    }
    if (args.value(0) == QLatin1String("change") && args.size() == 3) {
        if (!seats.Locate(QStringLiteral("Koltuk"), args.at(1).toInt())) {
            std::cerr << "no record of seat " << args.at(1).toStdString() << std::endl;
            return 3;
        }
        seats.Edit();
        seats.FieldByName(QStringLiteral("Koltuk"))->setAsInteger(args.at(2).toInt());
        seats.Post();
        return 0;
    }
    std::cerr << "usage: seat_writer append MARKER FIRST COUNT [--wait]\n"
                 "       seat_writer change SEAT NEWSEAT [--wait]"
              << std::endl;
    return 64;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool wait = args.removeAll(QStringLiteral("--wait")) > 0;
    int code = 0;
    try {
        code = write(args, wait);
    } catch (const db::Error &e) {
        std::cerr << e.what() << std::endl;
        code = 2;
    }
    db::Database::closeAll();
    return code;
}
