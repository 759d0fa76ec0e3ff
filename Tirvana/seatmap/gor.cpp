#include "gor.h"
#include "ui_gor.h"

#include "Tirvana/data/Dataunit.h"
#include "koltukunit.h"
#include "seferno.h"

#include "platform/db/convert.h"
#include "platform/db/error.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/handler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

Tformgor *formgor = nullptr;

QString resim_bos;
QString resim_erkek;
QString resim_kadin;
QString resim_esiparis;
QString resim_ksiparis;

namespace {

constexpr int kSeats = 46;

// Read from disk every time: a picture replaced while the program runs shows at once.
void loadPicture(QLabel *image, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    QImageReader reader(&file);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw db::Error(
            QStringLiteral("Cannot read picture \"%1\". %2").arg(path, reader.errorString()));
    image->setPixmap(QPixmap::fromImage(picture));
}

// The character a key press types, as the grids' key handlers see it.
QChar typedChar(const QKeyEvent *key)
{
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return plain ? QChar(9) : QChar();
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    default: return key->text().isEmpty() ? QChar() : key->text().at(0);
    }
}

} // namespace

void shadowLine(QFrame *line)
{
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Dark));
    line->setPalette(palette);
    line->setFrameShadow(QFrame::Plain);
}

QString seatPictureDirectory()
{
    const QString chosen = qEnvironmentVariable("TIRVANA_PICTURES");
    if (!chosen.isEmpty())
        return QDir::cleanPath(chosen);
    const QString program = QCoreApplication::applicationDirPath();
    QStringList candidates = {program + QStringLiteral("/pictures"),
                              program + QStringLiteral("/../share/tirvana/pictures")};
#ifdef TIRVANA_BUILD_PICTURES
    // Programs of the build tree that do not sit beside the pictures (the tests).
    candidates << QStringLiteral(TIRVANA_BUILD_PICTURES);
#endif
    for (const QString &dir : std::as_const(candidates))
        if (QFileInfo(dir).isDir())
            return QDir::cleanPath(dir);
    return QDir::cleanPath(candidates.first());
}

Tformgor::Tformgor(QWidget *parent)
    : forms::Form(parent)
    , ui(new Ui::Tformgor)
{
    ui->setupUi(this);
    setFixedBorder(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMinimizeButtonHint);
    moveFrameTo(344, 118);

    const QDir pictures(seatPictureDirectory());
    resim_bos = pictures.filePath(QStringLiteral("bos.png"));
    resim_erkek = pictures.filePath(QStringLiteral("erkek.png"));
    resim_kadin = pictures.filePath(QStringLiteral("kadin.png"));
    resim_esiparis = pictures.filePath(QStringLiteral("esiparis.png"));
    resim_ksiparis = pictures.filePath(QStringLiteral("ksiparis.png"));

    for (int seat = 1; seat <= kSeats; ++seat) {
        auto *image = findChild<QLabel *>(QStringLiteral("m%1").arg(seat));
        Q_ASSERT(image);
        m_images.push_back(image);
        image->installEventFilter(this);
    }
    for (QLabel *image : {ui->g1, ui->g2, ui->g3, ui->g4, ui->g5})
        m_images.push_back(image);
    // Row labels stop short of the right-hand seats, legend labels of the next bevel.
    for (QLabel *label : {ui->Label12, ui->Label11, ui->Label10, ui->Label13, ui->Label14,
                          ui->Label15, ui->Label16, ui->Label17, ui->Label18, ui->Label19,
                          ui->Label20, ui->Label21})
        forms::fitLabel(label, ui->m3->x() - label->x() - 2);
    for (QLabel *label : {ui->Label1, ui->Label6})
        forms::fitLabel(label, ui->Bevel2->x() - label->x() - 2);
    for (QLabel *label : {ui->Label7, ui->Label8})
        forms::fitLabel(label, ui->Bevel1->x() - label->x() - 2);
    for (QLabel *label : {ui->Label2, ui->Label4, ui->Label9})
        label->adjustSize();
    shadowLine(ui->Bevel1);
    shadowLine(ui->Bevel2);

    ui->DBGrid2->setColumns({{QStringLiteral("Sube_adi"), QStringLiteral("Nereden")}});
    ui->DBGrid1->setColumns({{QStringLiteral("Nereye"), QStringLiteral("Nereye")}});
    // The key-press handlers see a key before the grid or its cell editor does (either would
    // take Tab for moving between cells). Tab has done its work once the focus is in the other
    // grid: left to the grid it would also move the row, and the origin grid's branch with it,
    // without a destination refresh.
    ui->DBGrid1->setKeyPressHandler([this](QKeyEvent *key) {
        const QChar typed = typedChar(key);
        forms::guard([&] { DBGrid1KeyPress(typed); });
        return typed == QChar(9);
    });
    ui->DBGrid2->setKeyPressHandler([this](QKeyEvent *key) {
        const QChar typed = typedChar(key);
        forms::guard([&] { DBGrid2KeyPress(typed); });
        return typed == QChar(9);
    });
    forms::on(ui->DBGrid2, &dbc::DBGrid::cellClicked, this, [this] { DBGrid2CellClick(); });
    // A click on the row indicator moves the branch as a click on its cell does.
    forms::on(ui->DBGrid2, &dbc::DBGrid::indicatorClicked, this, [this] { DBGrid2CellClick(); });
    forms::on(ui->DBGrid2, &dbc::DBGrid::entered, this, [this] { DBGrid2Enter(); });
    forms::on(ui->DBGrid2, &dbc::DBGrid::keyReleased, this, [this] { DBGrid2KeyUp(); });
    forms::on(ui->DBGrid1, &dbc::DBGrid::cellClicked, this, [this] { DBGrid1CellClick(); });
}

Tformgor::~Tformgor()
{
    delete ui;
}

void Tformgor::bindData()
{
    // The data module is made after this window, so the grids meet it at the first showing.
    if (m_bound || !Datamod)
        return;
    ui->DBGrid2->setDataSource(Datamod->subebagla);
    ui->DBGrid1->setDataSource(Datamod->nerebagla);
    m_bound = true;
}

void Tformgor::FormCreate()
{
    resetSeats();
}

void Tformgor::FormActivate()
{
    bindData();
    resetSeats();
    ui->DBGrid2->setFocus();
}

void Tformgor::resetSeats()
{
    for (QLabel *image : m_images) {
        loadPicture(image, resim_bos);
        forms::setTag(image, 0);
    }
    diger_resimler();
}

void Tformgor::diger_resimler()
{
    loadPicture(ui->g1, resim_erkek);
    loadPicture(ui->g3, resim_kadin);
    loadPicture(ui->g2, resim_esiparis);
    loadPicture(ui->g4, resim_ksiparis);
    loadPicture(ui->g5, resim_bos);
}

void Tformgor::renkata(const QString &name, const QString &path)
{
    for (QLabel *image : m_images) {
        if (image->objectName() != name)
            continue;
        loadPicture(image, path);
        if (path == resim_erkek)
            forms::setTag(image, 1);
        else if (path == resim_kadin)
            forms::setTag(image, 2);
        else if (path == resim_esiparis)
            forms::setTag(image, 3);
        else if (path == resim_ksiparis)
            forms::setTag(image, 4);
    }
    diger_resimler();
}

void Tformgor::koltukgoster(const QString &name)
{
    const QString number = name.mid(1);
    Datamod->sefer->First();
    Datamod->sefer->Locate(QStringLiteral("koltuk"), db::strToInt(number));
}

void Tformgor::destinationRefresh()
{
    Datamod->nere->Close();
    Datamod->nere->Prepare();
    Datamod->nere->Params()[0].setAsString(Datamod->subeSube_adi->AsString());
    Datamod->nere->Open();
}

void Tformgor::DBGrid2KeyPress(QChar key)
{
    if (key == QChar(9))
        ui->DBGrid1->setFocus(Qt::TabFocusReason);
}

void Tformgor::DBGrid1KeyPress(QChar key)
{
    if (key == QChar(13))
        sefer->ShowModal();
    if (key == QChar(9))
        ui->DBGrid2->setFocus(Qt::TabFocusReason);
}

void Tformgor::DBGrid1CellClick()
{
    sefer->ShowModal();
}

void Tformgor::m1Click(QLabel *sender)
{
    if (forms::tag(sender) == 0) {
        forms::Dialogs::instance().showMessage(QStringLiteral("Bu koltuk boştur"));
        return;
    }
    koltukgoster(sender->objectName());
    koltuk->ShowModal();
}

void Tformgor::m2Click(QLabel *sender)
{
    m1Click(sender);
}

// Seat images have no click signal: their clicks come here.
bool Tformgor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *image = qobject_cast<QLabel *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (image && mouse->button() == Qt::LeftButton
            && image->rect().contains(mouse->position().toPoint())) {
            if (image == ui->m2)
                forms::guard([&] { m2Click(image); });
            else // m1 and every other seat
                forms::guard([&] { m1Click(image); });
            return true;
        }
    }
    return forms::Form::eventFilter(watched, event);
}
