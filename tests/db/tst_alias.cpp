#include "platform/db/alias.h"
#include "platform/db/database.h"
#include "platform/db/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using db::StoreLocation;

namespace {

// Sets environment variables for one test and puts them back after it.
class EnvGuard
{
public:
    void set(const char *name, const QString &value)
    {
        m_saved.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qputenv(name, value.toUtf8());
    }
    void unset(const char *name)
    {
        m_saved.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qunsetenv(name);
    }
    ~EnvGuard()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (std::get<2>(*it))
                qputenv(std::get<0>(*it), std::get<1>(*it));
            else
                qunsetenv(std::get<0>(*it));
        }
    }

private:
    std::vector<std::tuple<const char *, QByteArray, bool>> m_saved;
};

} // namespace

TEST(Alias, EnvironmentComesFirst)
{
    QTemporaryDir config;
    EnvGuard env;
    env.set("XDG_CONFIG_HOME", config.path());
    QDir(config.path()).mkpath(QStringLiteral("tirvana"));
    QFile ini(config.path() + QStringLiteral("/tirvana/aliases.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[yol]\nurl=/from/ini\n");
    ini.close();
    env.set("TIRVANA_YOL", QStringLiteral("/from/env"));

    EXPECT_EQ(db::resolveAlias(QStringLiteral("yol")).target, db::sqliteFileIn(QStringLiteral("/from/env")));
    env.unset("TIRVANA_YOL");
    EXPECT_EQ(db::resolveAlias(QStringLiteral("yol")).target, db::sqliteFileIn(QStringLiteral("/from/ini")));
}

TEST(Alias, DefaultsToTheDataDirectory)
{
    QTemporaryDir config, data;
    EnvGuard env;
    env.unset("TIRVANA_YOL");
    env.set("XDG_CONFIG_HOME", config.path());
    env.set("XDG_DATA_HOME", data.path());
    const StoreLocation where = db::resolveAlias(QStringLiteral("yol"));
    EXPECT_EQ(where.kind, StoreLocation::Kind::SQLite);
    EXPECT_EQ(where.target, db::sqliteFileIn(data.path() + QStringLiteral("/tirvana/yol")));
}

TEST(Alias, UrlForms)
{
    struct Case { QString url; StoreLocation::Kind kind; QString target; };
    const Case cases[] = {
        {QStringLiteral("/srv/yol"), StoreLocation::Kind::SQLite, db::sqliteFileIn(QStringLiteral("/srv/yol"))},
        {QStringLiteral("sqlite:/srv/yol/"), StoreLocation::Kind::SQLite, db::sqliteFileIn(QStringLiteral("/srv/yol/"))},
        {QStringLiteral("sqlite:/srv/store.sqlite3"), StoreLocation::Kind::SQLite, QStringLiteral("/srv/store.sqlite3")},
        {QStringLiteral("postgresql://u@h/yol"), StoreLocation::Kind::PostgreSQL, QStringLiteral("postgresql://u@h/yol")},
    };
    for (const Case &c : cases) {
        const StoreLocation where = db::locationFromUrl(c.url);
        EXPECT_EQ(where.kind, c.kind) << c.url.toStdString();
        EXPECT_EQ(where.target, c.target) << c.url.toStdString();
    }
}

TEST(Alias, MissingStoreIsAnErrorNotANewFile)
{
    QTemporaryDir dir;
    EnvGuard env;
    env.set("TIRVANA_YOL", dir.path() + QStringLiteral("/nowhere"));
    db::Database::closeAll();
    EXPECT_THROW(db::Database::forAlias(QStringLiteral("yol")), db::Error);
    EXPECT_FALSE(QFile::exists(db::sqliteFileIn(dir.path() + QStringLiteral("/nowhere"))));
    db::Database::closeAll();
}

// The service's settings live in the system's configuration (/etc/tirvana); a user's own file
// stands before them.
TEST(Alias, TheSystemsSettingsStandBehindTheUsersOwn)
{
    QTemporaryDir user, system;
    EnvGuard env;
    env.unset("TIRVANA_YOL");
    env.set("XDG_CONFIG_HOME", user.path());
    env.set("XDG_CONFIG_DIRS", system.path());
    const auto write = [](const QString &dir, const QByteArray &text) {
        QDir(dir).mkpath(QStringLiteral("tirvana"));
        QFile ini(dir + QStringLiteral("/tirvana/aliases.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
    };
    EXPECT_EQ(db::settingsFile(QStringLiteral("server.ini")), user.path() + QStringLiteral("/tirvana/server.ini"));
    write(system.path(), "[yol]\nurl=/var/lib/tirvana/yol\n");
    EXPECT_EQ(db::resolveAlias(QStringLiteral("yol")).target, db::sqliteFileIn(QStringLiteral("/var/lib/tirvana/yol")));
    write(user.path(), "[yol]\nurl=/home/mine\n");
    EXPECT_EQ(db::resolveAlias(QStringLiteral("yol")).target, db::sqliteFileIn(QStringLiteral("/home/mine")));
}
