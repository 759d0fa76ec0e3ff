#include "tirvanafixture.h"

#include "platform/db/table.h"

#include <QStringList>

namespace {

// The six tables as the program is written for them: field names, types and sizes in table
// order, written out here and not taken from the program's own definitions, so that a wrong
// size or order in those definitions fails. "A20" is text of 20 characters, "I" an integer,
// "N" a number, "D" a date, "T" a time, "+" an auto-increment.
const struct
{
    const char *file;
    const char *fields;
} kTables[] = {
    {"hatlar.db", "Nereden A20, Hat_no I, Nereye A20, Gun A20, Sefer_adet I, Sehirler A100, Fiyat I"},
    {"sefer.DB", "Sefer_no I, Gun A15, Otobus_adi A20, Hat I, Süre A15, Saat T, Nereden A20, "
                 "Nereye A20"},
    {"durum.DB", "Tarih D, Hat I, Sefer I, Durum A10, Cins A5, Koltuk I, Alindigi_yer A20"},
    // Sifre holds an Argon2id hash (97 characters) instead of the password in clear.
    {"sube.db", "Sube_adi A20, Sube_no +, Alt_subeler A100, Operator A20, Sifre A128"},
    {"calisan.DB", "Adi A20, Sicil_no I, Soyadi A20, Sube_no I, Adres A100, Telefon A20, Ucret N, "
                   "Yap_is A30"},
    {"oto.db", "Adi A20, Sofor A20, Muavin A20, Model A20, Sube_no N, Hat_no N, Mevcut N"},
};

QString describe(const db::Field &f)
{
    switch (f.DataType()) {
    case db::FieldType::String: return QStringLiteral("%1 A%2").arg(f.FieldName()).arg(f.Size());
    case db::FieldType::Integer: return f.FieldName() + QStringLiteral(" I");
    case db::FieldType::Float: return f.FieldName() + QStringLiteral(" N");
    case db::FieldType::Date: return f.FieldName() + QStringLiteral(" D");
    case db::FieldType::Time: return f.FieldName() + QStringLiteral(" T");
    case db::FieldType::AutoInc: return f.FieldName() + QStringLiteral(" +");
    }
    return f.FieldName() + QStringLiteral(" ?");
}

TEST_F(TirvanaTest, TheStoreHoldsTheSixTablesWithTheirFieldsInOrder)
{
    for (const auto &t : kTables) {
        db::Table table;
        table.setTableName(QString::fromUtf8(t.file));
        table.Open();
        QStringList fields;
        for (const auto &f : table.Fields())
            fields << describe(*f);
        EXPECT_EQ(fields.join(QStringLiteral(", ")).toStdString(), t.fields) << t.file;
    }
}

} // namespace
