/*
 * Draws one ticket as a one-page PDF in memory. make looks up the route in the store, sets up an
 * A5 or roll page and moves a running y position down it line by line, with the QR code placed
 * near the PNR line. Positions are in dots and mm converts to them from millimetres. Missing route
 * data leaves blanks or a dash and does not stop the ticket.
 */
#include "ticketdocument.h"

#include "platform/db/alias.h"
#include "platform/db/database.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSqlQuery>

#include <qrencode.h>

#include <memory>

namespace ticketdocument {

namespace {

constexpr int kDpi = 300;

// Holds only while the PDF writer runs at kDpi, which make sets. One millimetre is 300 / 25.4 =
// 11.81 dots, so the A5 width of 148 mm becomes about 1748.
double mm(double millimetres)
{
    return millimetres * kDpi / 25.4;
}

struct Route
{
    QString from;
    QString to;
    QTime departure;
};

// A line or trip without a row is no error: from and to stay empty and departure stays an invalid
// QTime, which make prints as a dash.
Route routeOf(db::Database &store, const tickets::Ticket &t)
{
    const db::Dialect &d = store.dialect();
    Route r;
    QSqlQuery line
        = store.exec(QStringLiteral("select nereden, nereye from hatlar where hat_no=?"), {t.line});
    if (line.next()) {
        r.from = line.value(0).toString().trimmed();
        r.to = line.value(1).toString().trimmed();
    }
    line.finish();
    QSqlQuery trip = store.exec(QStringLiteral("select saat from sefer where hat=? and sefer_no=?"),
                                {t.line, t.trip});
    if (trip.next())
        r.departure = d.fromStore(trip.value(0), db::FieldType::Time).toTime();
    trip.finish();
    return r;
}

// The PNR's QR code, a module a square of side unit, with its quiet zone of four modules.
void drawQr(QPainter &p, const QString &text, const QPointF &at, double side)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest code that holds the text, and the final 1 keeps
    // upper and lower case apart. The pointer frees the code on each way out; it is null when
    // encoding fails, for example on an empty PNR, and then nothing is drawn.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return;
    const int n = code->width;
    // The quiet zone takes 4 modules on each side, hence n + 8. A code of 21 modules on the 34 mm
    // side gives 34 / 29 = 1.17 mm a module.
    const double unit = side / (n + 8);
    p.fillRect(QRectF(at, QSizeF(side, side)), Qt::white);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                p.fillRect(QRectF(at.x() + (x + 4) * unit, at.y() + (y + 4) * unit, unit, unit),
                           Qt::black);
}

QString idText(const tickets::Ticket &t)
{
    const tickets::Passenger &p = t.passenger;
    if (p.idNumber.isEmpty())
        return QStringLiteral("-");
    const QString masked = tickets::maskId(p.idNumber);
    return p.idKind == tickets::kPassport
               ? QStringLiteral("Pasaport %1 (%2)").arg(masked, p.nationality)
               : QStringLiteral("T.C. %1").arg(masked);
}

// An empty text means that no state line is printed, which is the case for each state other than
// these three.
QString stateText(const tickets::Ticket &t)
{
    if (t.state == tickets::kReserved)
        return QStringLiteral("REZERVASYON");
    if (t.state == tickets::kCancelled)
        return QStringLiteral("İPTAL EDİLDİ");
    if (t.state == tickets::kLapsed)
        return QStringLiteral("SÜRESİ DOLDU");
    return {};
}

} // namespace

Settings readSettings()
{
    QSettings ini(db::settingsFile(QStringLiteral("server.ini")), QSettings::IniFormat);
    Settings s;
    // Only "rulo", in any case and with spaces around it, selects the roll; a missing or misspelt
    // value leaves A5.
    if (ini.value(QStringLiteral("bilet/kagit"))
            .toString()
            .trimmed()
            .compare(QLatin1String("rulo"), Qt::CaseInsensitive)
        == 0)
        s.paper = Paper::Roll;
    const QString company = ini.value(QStringLiteral("bilet/sirket")).toString().trimmed();
    if (!company.isEmpty())
        s.company = company;
    return s;
}

QByteArray make(db::Database &store, const tickets::Ticket &t, bool duplicate,
                const Settings &settings)
{
    const Route route = routeOf(store, t);
    const bool roll = settings.paper == Paper::Roll;
    const double width = roll ? 80 : 148;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kDpi);
    // Size and margins have to be set before the painter opens the first page below, as later
    // changes would not reach that page. The zero margins put the origin at the paper's edge, and
    // margin is then added by hand.
    pdf.setPageSize(roll ? QPageSize(QSizeF(80, 120), QPageSize::Millimeter, QStringLiteral("Rulo"))
                         : QPageSize(QPageSize::A5));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setTitle(QStringLiteral("Bilet %1").arg(t.pnr));
    pdf.setCreator(settings.company);
    QPainter p(&pdf);
    const double margin = mm(roll ? 4 : 10);
    const double qrSide = mm(roll ? 30 : 34);
    // On A5 the QR code stands to the right of the text; on a roll below the PNR.
    const double usable = mm(width) - 2 * margin - (roll ? 0 : qrSide + mm(4));
    double y = margin;
    // Prints at y and moves y down by 0.6 mm a point: a 10 point row takes 6 mm. On the roll, with
    // both the duplicate and the state line, everything ends at about 110 of the 120 mm.
    const auto line = [&](const QString &text, double points, bool bold = false) {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPointSizeF(points);
        f.setBold(bold);
        p.setFont(f);
        const QRectF box(margin, y, usable, mm(points * 0.6));
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        y += box.height();
    };
    line(settings.company, roll ? 12 : 16, true);
    line(QStringLiteral("YOLCU BİLETİ"), roll ? 9 : 11);
    if (duplicate)
        line(QStringLiteral("MÜKERRER"), roll ? 12 : 14, true);
    if (!stateText(t).isEmpty())
        line(stateText(t), roll ? 12 : 14, true);
    y += mm(2);
    // Fixed before the PNR line moves y. On the roll that line is 14 * 0.6 = 8.4 mm high, so an
    // offset of 9 mm starts the code just below it.
    const QPointF qrAt(roll ? margin : mm(width) - margin - qrSide, roll ? y + mm(9) : margin);
    line(QStringLiteral("PNR: %1").arg(t.pnr), roll ? 14 : 18, true);
    if (roll)
        y += qrSide;
    drawQr(p, t.pnr, qrAt, qrSide);
    const double points = roll ? 8 : 10;
    const QString departure = route.departure.isValid()
                                  ? route.departure.toString(QStringLiteral("HH:mm"))
                                  : QStringLiteral("-");
    for (const QString &row :
         {QStringLiteral("Güzergâh: %1 - %2").arg(route.from, route.to),
          QStringLiteral("Tarih: %1   Kalkış: %2")
              .arg(t.date.toString(QStringLiteral("dd.MM.yyyy")), departure),
          QStringLiteral("Hat: %1   Sefer: %2   Koltuk: %3").arg(t.line).arg(t.trip).arg(t.seat),
          QStringLiteral("Yolcu: %1")
              .arg(t.passenger.name.isEmpty() ? QStringLiteral("-") : t.passenger.name),
          QStringLiteral("Kimlik: %1").arg(idText(t)), QStringLiteral("Ücret: %1 TL").arg(t.fare),
          QStringLiteral("Satan şube: %1").arg(t.branch),
          QStringLiteral("Satış: %1").arg(t.soldAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")))})
        line(row, points);
    // Ending the painter writes the rest of the PDF into bytes. Without it the return value could
    // be taken before the document is complete.
    p.end();
    return bytes;
}

} // namespace ticketdocument
