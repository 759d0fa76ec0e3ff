// A workstation of the race test: tries to sell every seat of one trip on one day.
//
//   race_client URL PASSWORD CLIENT PROVIDER MODE DATE LINE TRIP SEATS
//
// Logs in as Tokat, gets PROVIDER (tedarikdurum or tedariksefer), prints "ready" and waits
// for a line on standard input; then tries seats 1..SEATS in an order of its own (seeded by
// CLIENT), one delta per seat (MODE single) or all in one delta (MODE delta), and prints one
// line per seat: "sold N", "refused N MESSAGE" or "failed N MESSAGE"; then "done".
// MODE stream sells SEATS seats in each delta, the bus's seats day after day from DATE
// (delta N on DATE + N / (46 / SEATS)), printing "sold N" once delta N is committed, until a
// line comes on standard input; a refused delta ends it with "refused N MESSAGE".
// The place of sale of its records is "c" followed by CLIENT.

#include "client/seyahatclient.h"

#include <QCoreApplication>
#include <QDate>

#include <algorithm>
#include <map>
#include <numeric>
#include <iostream>
#include <random>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

QJsonObject insertRow(const QString &date, int line, int trip, int seat, const QString &place)
{
    return {{QStringLiteral("state"), QStringLiteral("insert")},
            {QStringLiteral("values"),
             QJsonObject{{QStringLiteral("Tarih"), date},
                         {QStringLiteral("Hat"), line},
                         {QStringLiteral("Sefer"), trip},
                         {QStringLiteral("Durum"), QStringLiteral("satildi")},
                         {QStringLiteral("Cins"), seat % 2 ? QStringLiteral("erkek") : QStringLiteral("kadin")},
                         {QStringLiteral("Koltuk"), seat},
                         {QStringLiteral("Alindigi_yer"), place}}}};
}

void say(const QString &line) { std::cout << line.toStdString() << std::endl; }

bool inputWaiting()
{
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 9) {
        std::cerr << "usage: race_client URL PASSWORD CLIENT PROVIDER MODE DATE LINE TRIP SEATS\n";
        return 64;
    }
    const int clientNo = args.at(2).toInt();
    const QString providerName = args.at(3);
    const bool oneDelta = args.at(4) == QLatin1String("delta");
    const bool stream = args.at(4) == QLatin1String("stream");
    const QString date = args.at(5);
    const int line = args.at(6).toInt();
    const int trip = args.at(7).toInt();
    const int seats = args.at(8).toInt();
    const QString place = QStringLiteral("c%1").arg(clientNo);

    std::vector<int> order(static_cast<size_t>(seats));
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(clientNo) * 7919u + 1u));

    client::SeyahatClient c;
    c.setTimeout(60000);
    try {
        c.connectTo(QUrl(args.at(0)));
        c.login(QStringLiteral("Tokat"), args.at(1));
        const int object = c.createObject();
        const int p = c.provider(object, providerName);
        if (providerName == QLatin1String("tedariksefer"))
            c.setParams(p, {{QStringLiteral("hat"), line}, {QStringLiteral("sefer"), trip}});
        say(QStringLiteral("ready"));
        std::string go;
        std::getline(std::cin, go);

        if (stream) {
            const int perDay = 46 / seats;
            const QDate first = QDate::fromString(date, Qt::ISODate);
            for (int n = 0; !inputWaiting(); ++n) {
                const QString day = first.addDays(n / perDay).toString(Qt::ISODate);
                QJsonArray delta;
                for (int i = 1; i <= seats; ++i)
                    delta.append(insertRow(day, line, trip, seats * (n % perDay) + i, place));
                const QJsonArray errors = c.applyUpdates(p, delta, 0).value(QLatin1String("errors")).toArray();
                if (!errors.isEmpty()) {
                    say(QStringLiteral("refused %1 %2").arg(n).arg(
                        errors.at(0).toObject().value(QLatin1String("message")).toString()));
                    return 1;
                }
                say(QStringLiteral("sold %1").arg(n));
            }
        } else if (oneDelta) {
            QJsonArray delta;
            for (int seat : order)
                delta.append(insertRow(date, line, trip, seat, place));
            const QJsonObject result = c.applyUpdates(p, delta, -1);
            std::map<int, QString> refused; // by row
            for (const QJsonValue &e : result.value(QLatin1String("errors")).toArray())
                refused[e.toObject().value(QLatin1String("row")).toInt()] =
                    e.toObject().value(QLatin1String("message")).toString();
            for (size_t i = 0; i < order.size(); ++i) {
                const auto it = refused.find(int(i));
                say(it == refused.end() ? QStringLiteral("sold %1").arg(order[i])
                                        : QStringLiteral("refused %1 %2").arg(order[i]).arg(it->second));
            }
        } else {
            for (int seat : order) {
                try {
                    const QJsonObject result = c.applyUpdates(p, {insertRow(date, line, trip, seat, place)}, 0);
                    const QJsonArray errors = result.value(QLatin1String("errors")).toArray();
                    say(errors.isEmpty()
                            ? QStringLiteral("sold %1").arg(seat)
                            : QStringLiteral("refused %1 %2").arg(seat).arg(
                                  errors.at(0).toObject().value(QLatin1String("message")).toString()));
                } catch (const client::Error &e) {
                    say(QStringLiteral("failed %1 %2").arg(seat).arg(e.message()));
                }
            }
        }
        c.releaseObject(object);
        c.close();
    } catch (const client::Error &e) {
        std::cerr << "race_client " << clientNo << ": " << e.what() << std::endl;
        return 1;
    }
    say(QStringLiteral("done"));
    return 0;
}
