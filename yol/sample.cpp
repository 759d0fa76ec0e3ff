/*
 * Fills a store with a demonstration bus company: branches, lines, trips, buses, employees and
 * eight days of seat sales around a given date. The fixed texts stand in static tables, while
 * fill() draws line numbers, trip numbers and sales from one seeded generator. Branches come first
 * because buses and employees refer to the numbers the store gives them, and lines and trips come
 * before the buses and sales that point at them. The sequence of draws is shared state: adding,
 * dropping or moving one changes the values drawn after it.
 */
#include "sample.h"

#include "company/tables.h"

#include "platform/db/database.h"
#include "platform/db/error.h"

#include <QSqlError>
#include <QTime>

#include <array>
#include <random>
#include <set>

namespace sample {

namespace {

// The literals hold letters such as Ş and ı, which take two bytes each in UTF-8; read as Latin-1
// they would become two wrong characters.
QString u8(const char *text) { return QString::fromUtf8(text); }

// QDate::dayOfWeek() - 1 indexes this.
const std::array<const char *, 7> kDayNames = {"pazartesi", "sali",      "carsamba", "persembe",
                                               "cuma",      "cumartesi", "pazar"};

struct TripDef
{
    // Written as HH:mm with two-digit hours, such as "00:30"; fill() parses it with that pattern,
    // and a text that does not match gives an invalid QTime.
    const char *time;
    // Has to be spelled exactly as a name in busDefs(), since a bus finds its line through this
    // text.
    const char *bus;
};

// Each entry is one direction of travel, so a return journey is an entry of its own with its own
// number, weekday and trips.
struct LineDef
{
    const char *from;
    const char *to;
    const char *cities;
    int price;
    // Compared as text with kDayNames, so it must use the same spelling without Turkish letters
    // ("sali", "carsamba"). A line with another spelling would be stored but never get a sale.
    const char *day;
    const char *duration;
    std::vector<TripDef> trips;
};

// Every weekday has at least one line, so yesterday and today always have seats sold.
const std::vector<LineDef> &lineDefs()
{
    static const std::vector<LineDef> lines = {
        {"Tokat", "Ankara", "Tokat, Turhal, Amasya, Çorum, Ankara", 450, "pazartesi",
         "6 saat 30 dk",
         {{"08:00", "Yeşilırmak 1"}, {"13:30", "Kelkit"}, {"23:00", "Yeşilırmak 2"}}},
        {"Ankara", "Tokat", "Ankara, Çorum, Amasya, Turhal, Tokat", 450, "sali", "6 saat 30 dk",
         {{"09:00", "Başkent"}, {"15:00", "Yeşilırmak 1"}, {"23:30", "Kelkit"}}},
        {"Tokat", "İstanbul", "Tokat, Amasya, Çorum, Ankara, Bolu, İstanbul", 850, "carsamba",
         "11 saat", {{"17:00", "Yeşilırmak 2"}, {"20:30", "Boğaziçi"}}},
        {"İstanbul", "Tokat", "İstanbul, Bolu, Ankara, Çorum, Amasya, Tokat", 850, "persembe",
         "11 saat", {{"18:00", "Boğaziçi"}, {"21:00", "Yeşilırmak 2"}}},
        {"Tokat", "Sivas", "Tokat, Yıldızeli, Sivas", 200, "cuma", "1 saat 30 dk",
         {{"07:30", "Kızılırmak"}, {"12:00", "Kelkit"}, {"18:30", "Kızılırmak"}}},
        {"Sivas", "Tokat", "Sivas, Yıldızeli, Tokat", 200, "cumartesi", "1 saat 30 dk",
         {{"09:30", "Kızılırmak"}, {"16:00", "Kelkit"}}},
        {"Tokat", "Samsun", "Tokat, Turhal, Amasya, Havza, Samsun", 320, "pazar", "3 saat 45 dk",
         {{"08:30", "Karadeniz"}, {"14:00", "Yeşilırmak 1"}, {"19:00", "Karadeniz"}}},
        {"Samsun", "Tokat", "Samsun, Havza, Amasya, Turhal, Tokat", 320, "pazartesi",
         "3 saat 45 dk", {{"10:00", "Karadeniz"}, {"17:30", "Harşena"}}},
        {"Amasya", "Ankara", "Amasya, Çorum, Sungurlu, Ankara", 380, "cuma", "5 saat",
         {{"09:00", "Harşena"}, {"22:00", "Başkent"}}},
        {"Ankara", "İstanbul", "Ankara, Bolu, Düzce, İzmit, İstanbul", 500, "pazar", "5 saat 30 dk",
         {{"08:00", "Başkent"}, {"14:00", "Boğaziçi"}, {"00:30", "Başkent"}}},
        {"İstanbul", "Samsun", "İstanbul, İzmit, Bolu, Tosya, Merzifon, Samsun", 800, "sali",
         "10 saat 30 dk", {{"19:00", "Boğaziçi"}, {"22:30", "Karadeniz"}}},
        {"Sivas", "Ankara", "Sivas, Yozgat, Kırıkkale, Ankara", 420, "persembe", "5 saat 15 dk",
         {{"10:00", "Kızılırmak"}, {"23:45", "Başkent"}}},
    };
    // The vector is static and constant, so the pointers to its elements that fill() keeps in Trip
    // stay valid.
    return lines;
}

// The name and home are lookup keys into what fill() has already stored. A bus that no trip uses,
// or a home that is not among branches(), would not raise an error: QHash::value() would give 0 as
// its number.
struct BusDef
{
    const char *name;
    const char *driver;
    const char *assistant;
    const char *model;
    const char *home; // branch
};

const std::vector<BusDef> &busDefs()
{
    static const std::vector<BusDef> buses = {
        {"Yeşilırmak 1", "Kemal Aksoy", "Emre Güneş", "Mercedes Travego", "Tokat"},
        {"Yeşilırmak 2", "Osman Şahin", "Burak Koç", "Mercedes Tourismo", "Tokat"},
        {"Kelkit", "İsmail Doğan", "Cem Arslan", "Neoplan Tourliner", "Tokat"},
        {"Başkent", "Mustafa Polat", "Onur Kurt", "Setra S 516 HD", "Ankara"},
        {"Boğaziçi", "Hüseyin Erdem", "Serkan Yıldız", "MAN Lion's Coach", "İstanbul"},
        {"Kızılırmak", "Ramazan Tekin", "Yusuf Kılıç", "Temsa Safir", "Sivas"},
        {"Karadeniz", "Halil Aslan", "Murat Özkan", "Mercedes Travego", "Samsun"},
        {"Harşena", "Recep Çakır", "Volkan Acar", "Temsa Maraton", "Amasya"},
    };
    return buses;
}

struct EmployeeDef
{
    const char *name;
    const char *surname;
    // Must match a name in branches() letter for letter; it is turned into the branch's number
    // when the row is written.
    const char *branch;
    const char *address;
    const char *phone;
    double wage;
    const char *job;
};

const std::vector<EmployeeDef> &employeeDefs()
{
    static const std::vector<EmployeeDef> employees = {
        {"Kemal", "Aksoy", "Tokat", "Karşıyaka Mah. Gazi Osman Paşa Bulvarı No:12, Tokat",
         "0356 214 10 20", 32000, "Şoför"},
        {"Osman", "Şahin", "Tokat", "Yeşilırmak Mah. Behzat Cad. No:5, Tokat", "0356 212 44 18",
         31500, "Şoför"},
        {"Emre", "Güneş", "Tokat", "Kabeitesi Mah. Sulu Sokak No:3, Tokat", "0356 228 71 09",
         21000, "Muavin"},
        {"Elif", "Kara", "Tokat", "Topçubağı Mah. Çekenli Cad. No:27, Tokat", "0356 213 05 66",
         26000, "Gişe memuru"},
        {"Mustafa", "Polat", "Ankara", "AŞTİ Yolu, Söğütözü, Ankara", "0312 207 33 41", 33000,
         "Şoför"},
        {"Gül", "Yalçın", "Ankara", "Kızılay, Ziya Gökalp Cad. No:40, Ankara", "0312 418 90 12",
         27000, "Gişe memuru"},
        {"Hasan", "Kaya", "İstanbul", "Esenler Otogarı Peron 112, İstanbul", "0212 658 02 75",
         38000, "Şube müdürü"},
        {"Ramazan", "Tekin", "Sivas", "Kardeşler Mah. İstasyon Cad. No:8, Sivas", "0346 221 19 30",
         31000, "Şoför"},
    };
    return employees;
}

// Writes rows in table field order with one prepared statement; the autoinc field is left
// to the store.
class Inserter
{
public:
    // Column names and their order come from the table definition, and add() walks the same
    // definition, so the placeholders and the bound values stay in step. The inserter keeps a
    // reference to the store's dialect and must not outlive it.
    Inserter(db::Database &store, const QString &table)
        : m_dialect(store.dialect()), m_def(tables::byName(table)), m_query(store.connection())
    {
        QStringList columns;
        for (const db::FieldDef &f : m_def.fields)
            if (f.type != db::FieldType::AutoInc)
                columns << f.name;
        if (!m_query.prepare(m_dialect.insertSql(m_def.name, columns)))
            throw db::Error(m_query.lastError().text());
    }

    // Values are matched to fields by position, counting the autoinc field too, so a list needs a
    // placeholder wherever that field comes before others. Returns the row id of the new row,
    // which fill() needs for branches only.
    qint64 add(const QVariantList &values)
    {
        // Counts placeholders, whereas i counts fields. If field 1 is the autoinc one, field 2 is
        // bound to placeholder 1.
        int bind = 0;
        for (int i = 0; i < m_def.fields.size(); ++i) {
            const db::FieldDef &f = m_def.fields.at(i);
            if (f.type == db::FieldType::AutoInc)
                continue;
            // A list shorter than the table gives invalid variants for its missing last fields
            // rather than an index error.
            const QVariant value = values.value(i);
            // The store would keep an overlong text whole, the forms would then cut it.
            if (f.type == db::FieldType::String && f.size > 0 && value.toString().size() > f.size)
                throw db::Error(QStringLiteral("%1.%2 is too long: %3")
                                    .arg(m_def.name, f.name, value.toString()));
            m_query.bindValue(bind++, m_dialect.toStore(value, f.type));
        }
        if (!m_query.exec())
            throw db::Error(m_query.lastError().text());
        return m_dialect.insertedRowId(m_query);
    }

private:
    const db::Dialect &m_dialect;
    const tables::TableDef &m_def;
    QSqlQuery m_query;
};

// std::mt19937's output is fixed by the standard, the distributions are not: reduce it by
// hand so the company is the same with every standard library.
class Dice
{
public:
    explicit Dice(std::uint32_t seed) : m_engine(seed) {}
    // n must be above zero, as it is the divisor. The result runs from 0 to n - 1.
    int below(int n) { return int(m_engine() % std::uint32_t(n)); }
    // Both ends are included: between(22, 40) is 22 + below(19), which gives 22 to 40.
    int between(int low, int high) { return low + below(high - low + 1); }
    // chance(25) holds for the draws 0 to 24, that is 25 of the 100 possible ones.
    bool chance(int percent) { return below(100) < percent; }
    int unusedNumber(std::set<int> &used)
    {
        // Gives 0 to 4999 and draws again while the number is already in the set. How many draws
        // that takes depends on the seed, and a set holding all 5000 numbers would make the loop
        // endless.
        int n = below(5000);
        while (!used.insert(n).second)
            n = below(5000);
        return n;
    }
    template<typename T>
    void shuffle(std::vector<T> &items)
    {
        // Walks down from the last item and swaps each with one at or before it, so 46 seats take
        // 45 draws. An empty or single-item vector takes none.
        for (int i = int(items.size()) - 1; i > 0; --i)
            std::swap(items[size_t(i)], items[size_t(below(i + 1))]);
    }

private:
    std::mt19937 m_engine;
};

constexpr std::uint32_t kSeed = 60; // Tokat's plate code
// Upper limit for the seats taken on a trip in fill(), which reads that many entries from a vector
// of this size. The highest range there ends at 45.
constexpr int kSeats = 46;

// What the sales need to know of a stored trip: its own number, its line's number, and the
// definition that gives the weekday and the place of departure.
struct Trip
{
    int number;
    int line;
    const LineDef *def;
};

} // namespace

const QList<Branch> &branches()
{
    static const QList<Branch> list = {
        {u8("Tokat"), u8("Niksar, Erbaa, Turhal, Zile, Reşadiye"), u8("Mehmet Yılmaz"),
         u8("tokat60")},
        {u8("Ankara"), u8("AŞTİ, Kızılay, Sincan"), u8("Ayşe Demir"), u8("ankara06")},
        {u8("İstanbul"), u8("Esenler, Alibeyköy, Harem"), u8("Hasan Kaya"), u8("istanbul34")},
        {u8("Sivas"), u8("Yıldızeli, Zara, Suşehri"), u8("Fatma Çelik"), u8("sivas58")},
        {u8("Samsun"), u8("Bafra, Çarşamba, Havza"), u8("Ali Öztürk"), u8("samsun55")},
        {u8("Amasya"), u8("Merzifon, Suluova, Taşova"), u8("Zeynep Aydın"), u8("amasya05")},
    };
    return list;
}

// The hashes are matched to branches() by position, so the caller must pass them in that order.
// Line and trip numbers are drawn before the date plays a part and are the same for every date;
// the sales depend on today's weekday as well.
void fill(db::Database &store, const QDate &today, const QStringList &passwordHashes)
{
    if (passwordHashes.size() != branches().size())
        throw db::Error(QStringLiteral("One password hash per demonstration branch is needed"));
    Dice dice(kSeed);

    store.transaction([&] {
        QHash<QString, qint64> branchNumber;
        Inserter sube(store, QStringLiteral("sube"));
        for (int i = 0; i < branches().size(); ++i) {
            const Branch &b = branches().at(i);
            // The empty QVariant only holds a position in the list. The number returned is the one
            // that buses and employees store later.
            branchNumber[b.name] = sube.add({b.name, QVariant(), b.subBranches, b.operatorName,
                                             passwordHashes.at(i)});
        }

        // Two separate sets, so numbers are unique among lines and among trips, but a line and a
        // trip may share one.
        std::set<int> lineNumbers;
        std::set<int> tripNumbers;
        std::vector<Trip> trips;
        QHash<QString, int> firstLineOfBus;
        Inserter hatlar(store, QStringLiteral("hatlar"));
        Inserter sefer(store, QStringLiteral("sefer"));
        for (const LineDef &line : lineDefs()) {
            const int lineNo = dice.unusedNumber(lineNumbers);
            hatlar.add({u8(line.from), lineNo, u8(line.to), u8(line.day), int(line.trips.size()),
                        u8(line.cities), line.price});
            for (const TripDef &t : line.trips) {
                const int tripNo = dice.unusedNumber(tripNumbers);
                sefer.add({tripNo, u8(line.day), u8(t.bus), lineNo, u8(line.duration),
                           QTime::fromString(QLatin1String(t.time), QStringLiteral("HH:mm")),
                           u8(line.from), u8(line.to)});
                trips.push_back({tripNo, lineNo, &line});
                // Keeps the first line a bus appears on, in the order of lineDefs(). Kelkit runs
                // on several, and the Tokat to Ankara line is the one stored with it.
                if (!firstLineOfBus.contains(u8(t.bus)))
                    firstLineOfBus.insert(u8(t.bus), lineNo);
            }
        }

        Inserter oto(store, QStringLiteral("oto"));
        for (const BusDef &bus : busDefs())
            oto.add({u8(bus.name), u8(bus.driver), u8(bus.assistant), u8(bus.model),
                     double(branchNumber.value(u8(bus.home))),
                     double(firstLineOfBus.value(u8(bus.name))), 1.0});

        Inserter calisan(store, QStringLiteral("calisan"));
        // Employees are numbered by their order in the list, here 1001 to 1008, so inserting one
        // in the middle renumbers those after it.
        int registry = 1001;
        for (const EmployeeDef &e : employeeDefs())
            calisan.add({u8(e.name), registry++, u8(e.surname),
                         int(branchNumber.value(u8(e.branch))), u8(e.address), u8(e.phone), e.wage,
                         u8(e.job)});

        // A week of sales: full buses behind us, thinning out towards next week.
        Inserter durum(store, QStringLiteral("durum"));
        std::vector<int> seats(kSeats);
        // Eight dates from yesterday to six days ahead cover every weekday. The first and last
        // fall on the same one, so the trips of that day are sold twice, well filled yesterday and
        // thinly next week.
        for (int day = -1; day <= 6; ++day) {
            const QDate date = today.addDays(day);
            const QString dayName = QLatin1String(kDayNames[size_t(date.dayOfWeek() - 1)]);
            bool firstOfDay = true;
            for (const Trip &trip : trips) {
                if (u8(trip.def->day) != dayName)
                    continue;
                int taken = day <= 0 ? dice.between(22, 40)
                            : day <= 2 ? dice.between(12, 30)
                                       : dice.between(2, 14);
                // Whatever today is, the next few days show a bus about to sell out.
                if (day <= 2 && (firstOfDay || dice.chance(15)))
                    taken = dice.between(42, 45);
                firstOfDay = false;
                for (int s = 0; s < kSeats; ++s)
                    seats[size_t(s)] = s + 1;
                // Taking the first entries of a shuffled list gives seats that are all different,
                // so no seat is sold twice on one trip and date.
                dice.shuffle(seats);
                for (int s = 0; s < taken; ++s) {
                    // Yesterday has no reservations, only sold seats; from today on about a
                    // quarter are reserved.
                    const bool reserved = day >= 0 && dice.chance(25);
                    const bool woman = dice.chance(50);
                    // Mostly the place of departure; otherwise one of the branches at random,
                    // which may turn out to be the place of departure again.
                    const QString soldAt = dice.chance(70)
                                               ? u8(trip.def->from)
                                               : branches().at(dice.below(branches().size())).name;
                    durum.add({date, trip.line, trip.number,
                               reserved ? QStringLiteral("siparis") : QStringLiteral("satildi"),
                               woman ? QStringLiteral("kadin") : QStringLiteral("erkek"),
                               seats[size_t(s)], soldAt});
                }
            }
        }
    });
}

} // namespace sample
