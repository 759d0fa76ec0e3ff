// Each branch within its own rights: what a workstation logged in as one branch may write,
// tried through every provider that reaches a table, with the real client.

#include "serverfixture.h"

#include "company/password.h"

namespace {

// Tail shared by the refusals for lines, trips and branches. A case puts the kind of record in
// front, as in "Hat kayıtları " + kHeadOffice.
const QString kHeadOffice = QStringLiteral("yalnızca merkezden değiştirilebilir");
// Complete text of the refusal for a seat record. The tests expect it behind the index of the
// refused row in its delta, as in "0: ".
const QString kNotYours = QStringLiteral("Bu koltuk kaydını yalnızca onu alan şube ya da seferin "
                                         "kalktığı şube değiştirebilir");

// One object serves both as the values of an insert and as the original of a later update or
// delete, so its fields must stay equal to what is stored. Status and sex are fixed, and the tests
// vary the day, line, trip, seat and place.
QJsonObject seat(const QDate &day, int hat, int sefer, int koltuk, const QString &yer)
{
    return {{QStringLiteral("Tarih"), day.toString(Qt::ISODate)}, {QStringLiteral("Hat"), hat},
            {QStringLiteral("Sefer"), sefer}, {QStringLiteral("Durum"), QStringLiteral("satildi")},
            {QStringLiteral("Cins"), QStringLiteral("erkek")}, {QStringLiteral("Koltuk"), koltuk},
            {QStringLiteral("Alindigi_yer"), yer}};
}

// Builds one row of a delta. An update carries original and values, a delete only the original, an
// insert only the values.
QJsonObject row(const char *state, const QJsonObject &original, const QJsonObject &values = {})
{
    QJsonObject r{{QStringLiteral("state"), QLatin1String(state)}};
    if (!original.isEmpty())
        r.insert(QStringLiteral("original"), original);
    // An insert keeps its values key even when there is nothing in it, while for the other states
    // an empty object means the key is left out.
    if (!values.isEmpty() || QLatin1String(state) == QLatin1String("insert"))
        r.insert(QStringLiteral("values"), values);
    return r;
}

class RightsTest : public ServerTest
{
protected:
    RightsTest()
    {
        // Ankara needs its branch record before its workstation connects below.
        store.db().exec(QStringLiteral("INSERT INTO sube (Sube_adi, Sifre) VALUES (?,?)"),
                        {QStringLiteral("Ankara"), passwords::hash(kPassword)}).finish();
        store.exec({QStringLiteral("INSERT INTO hatlar (nereden, hat_no, nereye, fiyat) VALUES ('Tokat', 1, 'Ankara', 450)"),
                    QStringLiteral("INSERT INTO hatlar (nereden, hat_no, nereye, fiyat) VALUES ('Ankara', 2, 'Tokat', 450)"),
                    QStringLiteral("INSERT INTO sefer (sefer_no, hat, nereden, saat) VALUES (10, 1, 'Tokat', '09:00:00')"),
                    QStringLiteral("INSERT INTO sefer (sefer_no, hat, nereden, saat) VALUES (20, 2, 'Ankara', '10:00:00')")});
        // Ankara's workstation sells a seat on its own line and one on Tokat's.
        ankara = connectClient(QStringLiteral("Ankara"));
        // Sold through Ankara's own connection and not written straight to the store, so that the
        // server itself learns who sold seats 5 and 6.
        const int p = ankara->provider(ankara->createObject(), QStringLiteral("tedarikdurum"));
        const QStringList sold = errors(ankara->applyUpdates(
            p, {row("insert", {}, seat(day, 2, 20, 5, QStringLiteral("Ankara"))),
                row("insert", {}, seat(day, 1, 10, 6, QStringLiteral("Ankara")))}, 0));
        // A constructor cannot use ASSERT, which returns from the function, so a failed sale is
        // reported here and the test still runs.
        EXPECT_TRUE(sold.isEmpty()) << sold.join(QLatin1Char('\n')).toStdString();
        // The head office sells one on Ankara's line, in Tokat's name.
        store.addSeat(day, 2, 20, 7);
        tokat = connectClient();
        object = tokat->createObject();
    }

    // The record of a provider's fetch whose field has the value, every field by name.
    QJsonObject record(int provider, const QJsonObject &params, const char *field, const QJsonValue &value)
    {
        // Rows arrive as plain arrays whose positions follow metadata.fields, so each value is
        // paired with the field name at the same index.
        const QJsonObject packet = tokat->getRecords(provider, params);
        const QJsonArray fields = packet.value(QLatin1String("metadata")).toObject().value(QLatin1String("fields")).toArray();
        for (const QJsonValue &r : packet.value(QLatin1String("rows")).toArray()) {
            QJsonObject out;
            for (int i = 0; i < fields.size(); ++i)
                out.insert(fields.at(i).toObject().value(QLatin1String("name")).toString(), r.toArray().at(i));
            // The field name is compared without regard to case, but the value must also have the
            // same JSON type: the number 2 does not match the string "2". The first matching
            // record wins.
            for (auto it = out.begin(); it != out.end(); ++it)
                if (it.key().compare(QLatin1String(field), Qt::CaseInsensitive) == 0 && it.value() == value)
                    return out;
        }
        // The failure does not stop the test. The empty object returned next makes row() leave out
        // the original.
        ADD_FAILURE() << "no record with " << field;
        return {};
    }

    // Snapshot of the four tables in a fixed order. Comparing one from before a write with one
    // from after shows a change in any of them, not just in the table the provider is meant for.
    QStringList everything()
    {
        QStringList all;
        for (const char *table : {"durum", "hatlar", "sefer", "sube"})
            all << store.rows(QLatin1String(table));
        return all;
    }

    // Tomorrow: the trips have not left yet.
    const QDate day = today.addDays(1);
    std::unique_ptr<client::SeyahatClient> ankara;
    std::unique_ptr<client::SeyahatClient> tokat;
    // Belongs to tokat's connection. Ankara's calls create an object of their own.
    int object = 0;
};

// Runs a table of single-row deltas from Tokat's workstation against one database that is carried
// from case to case.
TEST_F(RightsTest, ABranchWritesOnlyWhatIsItsOwn)
{
    const QJsonObject lines{{QStringLiteral("nereden"), QStringLiteral("Ankara")}};
    const QJsonObject trips{{QStringLiteral("hat"), 2}};
    const QJsonObject seats2{{QStringLiteral("hat"), 2}, {QStringLiteral("sefer"), 20}};
    const auto provider = [&](const char *name) { return tokat->provider(object, QLatin1String(name)); };
    // Sold by Ankara on a trip leaving from Ankara, so Tokat has neither claim to it.
    const QJsonObject ankaras = seat(day, 2, 20, 5, QStringLiteral("Ankara"));
    // The place says Tokat, but no workstation of Tokat sold it and the trip leaves from Ankara,
    // so it is refused as well.
    const QJsonObject headOffices = seat(day, 2, 20, 7, QStringLiteral("Tokat"));
    // Also sold by Ankara, but trip 10 leaves from Tokat, and that alone lets Tokat release it.
    const QJsonObject ankarasOnTokatsLine = seat(day, 1, 10, 6, QStringLiteral("Ankara"));
    const QJsonObject moved{{QStringLiteral("Koltuk"), 30}};

    struct Case
    {
        const char *what;
        const char *provider;
        // A function and not a ready row, because some deltas fetch the current record first.
        // Built when its turn comes, it sees the store as it is then, and a failed fetch is
        // reported under the name of its case.
        std::function<QJsonObject()> delta;
        QString refusal; // empty: allowed
    };
    // The order matters. The refused cases come first and leave the store as it was; among the
    // allowed ones, the sale of seat 8 must precede the change that moves that same seat to 30.
    const Case cases[] = {
        {"change Ankara's seat on Ankara's line", "tedarikdurum", [&] { return row("update", ankaras, moved); }, kNotYours},
        {"release Ankara's seat", "tedarikdurum", [&] { return row("delete", ankaras); }, kNotYours},
        {"change Ankara's seat through the trip's provider", "tedariksefer",
         [&] { return row("update", ankaras, {{QStringLiteral("Durum"), QStringLiteral("siparis")}}); }, kNotYours},
        {"release the head office's seat written in Tokat's name", "tedarikdurum",
         [&] { return row("delete", headOffices); }, kNotYours},
        {"change a line's price", "tedarikhat",
         [&] { return row("update", record(provider("tedarikhat"), lines, "Hat_no", 2), {{QStringLiteral("Fiyat"), 1}}); },
         QStringLiteral("Hat kayıtları ") + kHeadOffice},
        {"delete a line", "tedarikhat",
         [&] { return row("delete", record(provider("tedarikhat"), lines, "Hat_no", 2)); }, QStringLiteral("Hat kayıtları ") + kHeadOffice},
        {"add a line from Ankara", "tedarikhat",
         [&] { return row("insert", {}, {{QStringLiteral("Nereden"), QStringLiteral("Ankara")}, {QStringLiteral("Hat_no"), 3}}); },
         QStringLiteral("Hat kayıtları ") + kHeadOffice},
        {"change a line through the arrivals", "tedarikgelen",
         [&] { return row("update", record(provider("tedarikgelen"), {{QStringLiteral("nereye"), QStringLiteral("Tokat")}}, "Hat_no", 2),
                          {{QStringLiteral("Fiyat"), 1}}); },
         QStringLiteral("Hat kayıtları ") + kHeadOffice},
        {"move a trip's time", "tedarikadet",
         [&] { return row("update", record(provider("tedarikadet"), trips, "Sefer_no", 20), {{QStringLiteral("Saat"), QStringLiteral("03:00:00")}}); },
         QStringLiteral("Sefer kayıtları ") + kHeadOffice},
        {"delete a trip", "tedarikadet",
         [&] { return row("delete", record(provider("tedarikadet"), trips, "Sefer_no", 20)); }, QStringLiteral("Sefer kayıtları ") + kHeadOffice},
        {"change a branch", "tedariksifre",
         [&] { return row("update", record(provider("tedariksifre"), {{QStringLiteral("sube_adi"), QStringLiteral("Ankara")}},
                                           "Sube_adi", QStringLiteral("Ankara")), {{QStringLiteral("Operator"), QStringLiteral("x")}}); },
         QStringLiteral("Şube kayıtları ") + kHeadOffice},
        // What is its own:
        {"sell an empty seat on Ankara's line", "tedarikdurum",
         [&] { return row("insert", {}, seat(day, 2, 20, 8, QStringLiteral("Tokat"))); }, {}},
        {"change the seat it sold", "tedarikdurum",
         [&] { return row("update", seat(day, 2, 20, 8, QStringLiteral("Tokat")), moved); }, {}},
        {"release Ankara's seat on a trip leaving from Tokat", "tedarikdurum",
         [&] { return row("delete", ankarasOnTokatsLine); }, {}},
    };
    Q_UNUSED(seats2);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const int p = provider(k.provider);
        if (QLatin1String(k.provider) == QLatin1String("tedariksefer"))
            tokat->setParams(p, seats2);
        // Taken anew for each case, since the allowed ones change the tables for those after them.
        const QStringList before = everything();
        const QStringList errs = errors(tokat->applyUpdates(p, {k.delta()}, 0));
        if (k.refusal.isEmpty()) {
            EXPECT_TRUE(errs.isEmpty()) << errs.join(QLatin1Char('\n')).toStdString();
            // An empty error list is not enough: a write that was silently dropped would look the
            // same, so the tables must differ too.
            EXPECT_NE(everything(), before);
        } else {
            // Each delta here has one row, so the refusal carries index 0. Comparing the whole
            // list also rules out a second error.
            EXPECT_EQ(errs, QStringList{QStringLiteral("0: ") + k.refusal});
            EXPECT_EQ(everything(), before);
        }
    }
}

// The place a client writes proves nothing: a seat Tokat sold on its own line in Ankara's
// name is still Tokat's, and Ankara may not release it.
TEST_F(RightsTest, TheNameWrittenAsThePlaceGivesNoRights)
{
    const int mine = tokat->provider(object, QStringLiteral("tedarikdurum"));
    const QJsonObject forged = seat(day, 1, 10, 11, QStringLiteral("Ankara"));
    // Everything after this needs the sale to exist, hence ASSERT.
    ASSERT_TRUE(errors(tokat->applyUpdates(mine, {row("insert", {}, forged)}, 0)).isEmpty());
    const int theirs = ankara->provider(ankara->createObject(), QStringLiteral("tedarikdurum"));
    // The original equals the stored record, so the refusal comes from the rights and not from a
    // record that could not be found.
    EXPECT_EQ(errors(ankara->applyUpdates(theirs, {row("delete", forged)}, 0)), QStringList{QStringLiteral("0: ") + kNotYours});
    // Moved by the head office to another seat, it stays Tokat's: the store carries it along.
    store.db().exec(QStringLiteral("UPDATE durum SET koltuk=12 WHERE koltuk=11")).finish();
    // The original has to name seat 12 now, or it would no longer describe the stored record.
    const QJsonObject movedThere = seat(day, 1, 10, 12, QStringLiteral("Ankara"));
    EXPECT_EQ(errors(ankara->applyUpdates(theirs, {row("delete", movedThere)}, 0)), QStringList{QStringLiteral("0: ") + kNotYours});
    // The same delta that Ankara was refused succeeds for Tokat, which shows that only the sender
    // made the difference.
    EXPECT_TRUE(errors(tokat->applyUpdates(mine, {row("delete", movedThere)}, 0)).isEmpty());
    // Released, nobody holds the seat: Ankara sells it and it is Ankara's.
    const QJsonObject again = seat(day, 1, 10, 12, QStringLiteral("Ankara"));
    EXPECT_TRUE(errors(ankara->applyUpdates(theirs, {row("insert", {}, again)}, 0)).isEmpty());
    // A sale alone would not show who holds the seat. The update does: had Tokat's earlier claim
    // on seat 12 outlived the release, it would be refused.
    EXPECT_TRUE(errors(ankara->applyUpdates(theirs, {row("update", again, {{QStringLiteral("Durum"), QStringLiteral("siparis")}})}, 0)).isEmpty());
}

} // namespace
