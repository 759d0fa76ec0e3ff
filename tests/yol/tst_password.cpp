/*
 * Checks that password hashing gives Argon2id text which fits its column, and that verifying
 * accepts the exact password and nothing close to it. A table of password and attempt pairs drives
 * the main test; single tests cover salting, the length limit and stored values that are no hash.
 * Hashes are made afresh in each test, as a salted hash cannot be compared with a fixed expected
 * text.
 */
#include "company/password.h"
#include "company/tables.h"

#include "platform/db/error.h"

#include <gtest/gtest.h>

namespace {

struct VerifyCase
{
    const char *name;
    QString password;
    QString attempt;
    bool matches;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be shown
// as raw bytes.
void PrintTo(const VerifyCase &c, std::ostream *os) { *os << c.name; }

class PasswordVerify : public ::testing::TestWithParam<VerifyCase>
{};

TEST_P(PasswordVerify, MatchesOnlyTheSamePassword)
{
    const VerifyCase &c = GetParam();
    const QString stored = passwords::hash(c.password);
    EXPECT_TRUE(passwords::isHash(stored)) << qPrintable(stored);
    EXPECT_NE(stored, c.password);
    // Every string contains the empty one, so without the second half an empty password would fail
    // here.
    EXPECT_FALSE(stored.contains(c.password) && !c.password.isEmpty());
    // The column holds it whole.
    EXPECT_LE(stored.size(), tables::kPasswordHashSize);
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << qPrintable(stored);
    EXPECT_EQ(passwords::verify(stored, c.attempt), c.matches);
}

// The case names become part of the test names, so they must be unique and plain letters or
// digits. The last pair differs only in its twentieth character and would match if anything were
// cut short.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordVerify,
    ::testing::Values(
        VerifyCase{"same", QStringLiteral("tokat60"), QStringLiteral("tokat60"), true},
        VerifyCase{"otherCase", QStringLiteral("tokat60"), QStringLiteral("Tokat60"), false},
        VerifyCase{"prefix", QStringLiteral("tokat60"), QStringLiteral("tokat6"), false},
        VerifyCase{"longer", QStringLiteral("tokat60"), QStringLiteral("tokat600"), false},
        VerifyCase{"emptyAttempt", QStringLiteral("tokat60"), QString(), false},
        VerifyCase{"trailingSpace", QStringLiteral("tokat60"), QStringLiteral("tokat60 "), false},
        VerifyCase{"turkish", QString::fromUtf8("Şifre-İğç"), QString::fromUtf8("Şifre-İğç"), true},
        VerifyCase{"turkishFolded", QString::fromUtf8("Şifre-İğç"), QStringLiteral("Sifre-Igc"),
                   false},
        VerifyCase{"twentyChars", QStringLiteral("abcdefghij0123456789"),
                   QStringLiteral("abcdefghij0123456789"), true},
        VerifyCase{"twentyLastDiffers", QStringLiteral("abcdefghij0123456789"),
                   QStringLiteral("abcdefghij0123456788"), false}),
    [](const ::testing::TestParamInfo<VerifyCase> &info) { return std::string(info.param.name); });

TEST(Password, SaltMakesEveryHashDifferent)
{
    const QString a = passwords::hash(QStringLiteral("ankara06"));
    const QString b = passwords::hash(QStringLiteral("ankara06"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(passwords::verify(a, QStringLiteral("ankara06")));
    EXPECT_TRUE(passwords::verify(b, QStringLiteral("ankara06")));
}

TEST(Password, LongerThanTwentyCharactersIsRefused)
{
    const QString twentyOne(tables::kPasswordSize + 1, QLatin1Char('x'));
    EXPECT_THROW(passwords::hash(twentyOne), db::Error);
    EXPECT_NO_THROW(passwords::hash(twentyOne.left(tables::kPasswordSize)));
}

TEST(Password, WhatIsNotAHashNeverVerifies)
{
    const QString good = passwords::hash(QStringLiteral("sivas58"));
    QString damaged = good;
    // The third character from the end is swapped for one that surely differs. The very last one
    // would be a poor choice: in unpadded base64 its low bits can be without meaning.
    damaged[damaged.size() - 3] = damaged.at(damaged.size() - 3) == QLatin1Char('A')
                                      ? QLatin1Char('B')
                                      : QLatin1Char('A');
    const QString notHashes[] = {
        QString(),
        QStringLiteral("sivas58"), // a clear-text password left in the column
        QStringLiteral("$argon2id$"),
        good.left(good.size() / 2),
        good + QString(200, QLatin1Char('A')),
        QString::fromUtf8("$argon2id$v=19$m=65536,t=2,p=1$ş"),
    };
    for (const QString &stored : notHashes) {
        EXPECT_FALSE(passwords::isHash(stored)) << qPrintable(stored);
        EXPECT_FALSE(passwords::verify(stored, QStringLiteral("sivas58"))) << qPrintable(stored);
        // A column left empty must not let an empty password in.
        EXPECT_FALSE(passwords::verify(stored, QString())) << qPrintable(stored);
    }
    // Still shaped like a hash, but its digest no longer matches.
    EXPECT_FALSE(passwords::verify(damaged, QStringLiteral("sivas58")));
}

} // namespace
