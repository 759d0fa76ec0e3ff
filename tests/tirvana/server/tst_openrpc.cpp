#include "serverfixture.h"

#include "platform/rpc/openrpc.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the meta-schema check (node, with the packages scripts/setup installs); its exit code.
int checkWithMetaSchema(const QJsonObject &document, QString *output)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("discover.json")));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(QJsonDocument(document).toJson());
    file.close();
    QProcess node;
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), {QStringLiteral(OPENRPC_CHECK), file.fileName()});
    if (!node.waitForFinished(60000))
        return -1;
    *output = QString::fromUtf8(node.readAll());
    return node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1;
}

} // namespace

TEST_F(ServerTest, DiscoveryAnswersAnOpenRpcDocumentThatValidates)
{
    client::SeyahatClient c; // before login, as any tool would ask
    c.setTimeout(10000);
    c.connectTo(url);
    const QJsonObject doc = c.discover();
    QString output;
    EXPECT_EQ(checkWithMetaSchema(doc, &output), 0) << output.toStdString() << "\n(run scripts/setup for node and its packages)";
    EXPECT_TRUE(doc.value(QLatin1String("openrpc")).toString().startsWith(QLatin1String("1.3.")));

    // The check can fail: a document without its methods does not pass.
    QJsonObject broken = doc;
    broken.remove(QStringLiteral("methods"));
    EXPECT_NE(checkWithMetaSchema(broken, &output), 0);

    // The type library rides along whole.
    QFile tlb(QStringLiteral(":/Tirvana/Tirvana_tlb.json"));
    ASSERT_TRUE(tlb.open(QIODevice::ReadOnly));
    EXPECT_EQ(doc.value(QLatin1String(rpc::kTypeLibraryField)).toObject(), QJsonDocument::fromJson(tlb.readAll()).object());
}

TEST_F(ServerTest, EveryMethodTheDocumentNamesIsServedAndNoOther)
{
    auto c = connectClient();
    const QJsonArray methods = c->discover().value(QLatin1String("methods")).toArray();
    // the object protocol, seats.watch, seats.unwatch, seats.rules, the seven of tickets and
    // the four of reports
    EXPECT_EQ(methods.size(), 27);
    for (const QJsonValue &m : methods) {
        const QString name = m.toObject().value(QLatin1String("name")).toString();
        int code = 0;
        try {
            c->call(name, {});
        } catch (const client::Error &e) {
            code = e.code();
        }
        EXPECT_NE(code, -32601) << name.toStdString();
    }
    int code = 0;
    try {
        c->call(QStringLiteral("object.destroy"), {});
    } catch (const client::Error &e) {
        code = e.code();
    }
    EXPECT_EQ(code, -32601);
}
