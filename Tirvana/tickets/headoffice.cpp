/*
 * Produces ticket PDFs, sends them to a file or a printer, and turns ticket fields into display
 * text. save() and print() ask the user first and call make() afterwards, so with ticketPdf() as
 * make() a cancelled dialog counts no print. Cancelling returns false, while a file that can't be
 * written raises an exception.
 */
#include "headoffice.h"

#include "Tirvana/server/ticketdocument.h"
#include "company/seatrules.h"
#include "company/store.h"

#include "platform/forms/dialogs.h"
#include "platform/forms/pdfprint.h"

#include <QDateTime>
#include <QSaveFile>

#include <stdexcept>

namespace headoffice {

tickets::Office office()
{
    // Built anew at each call, with both settings functions called again; no office is kept here.
    return tickets::Office(company::store(), seatrules::readSettings(), tickets::readSettings());
}

QByteArray ticketPdf(const QString &pnr)
{
    // The print is counted before the document is made. The returned ticket's prints sets the
    // duplicate flag: 0 gives false, 1 or more gives true.
    const tickets::Ticket before = office().countPrint(pnr, QString());
    return ticketdocument::make(company::store(), before, before.prints > 0,
                                ticketdocument::readSettings());
}

bool save(const QString &title, const QString &fileName, const QString &filter,
          const std::function<QByteArray()> &make)
{
    const std::optional<QString> file
        = forms::Dialogs::instance().saveFileName(title, fileName, filter);
    if (!file)
        return false;
    QSaveFile out(*file);
    // Throws each time it is called, so the code after a failed step is not reached.
    const auto refuse = [&] {
        throw std::runtime_error(
            QStringLiteral("%1 yazılamadı: %2").arg(*file, out.errorString()).toStdString());
    };
    // Opened before make() runs, so a place that can't be written to is refused before a print is
    // counted.
    if (!out.open(QIODevice::WriteOnly))
        refuse();
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails.
    // If make() throws, nothing is committed and an existing file stays as it was.
    out.write(make());
    if (!out.commit())
        refuse();
    return true;
}

bool print(const QString &title, const std::function<QByteArray()> &make)
{
    const std::unique_ptr<QPrinter> printer = forms::Dialogs::instance().choosePrinter(title);
    if (!printer)
        return false;
    printer->setDocName(title);
    forms::printPdf(*printer, make());
    return true;
}

QString identity(const tickets::Ticket &ticket)
{
    const tickets::Passenger &p = ticket.passenger;
    if (p.idNumber.isEmpty())
        return QStringLiteral("-");
    // Any kind other than kPassport is written as "T.C.", without the nationality.
    return p.idKind == tickets::kPassport
               ? QStringLiteral("Pasaport %1 (%2)").arg(p.idNumber, p.nationality)
               : QStringLiteral("T.C. %1").arg(p.idNumber);
}

QString phone(const tickets::Ticket &ticket)
{
    // The plus is added here, so a number stored with one would show two.
    return ticket.passenger.phone.isEmpty() ? QStringLiteral("-")
                                            : QLatin1Char('+') + ticket.passenger.phone;
}

QString fare(int fare) { return QStringLiteral("%1 TL").arg(fare); }

QString time(const QDateTime &at)
{
    return at.isValid() ? at.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QStringLiteral("-");
}

QString state(const QString &state)
{
    if (state == tickets::kSold)
        return QStringLiteral("Satıldı");
    if (state == tickets::kReserved)
        return QStringLiteral("Rezerve");
    if (state == tickets::kCancelled)
        return QStringLiteral("İptal");
    if (state == tickets::kLapsed)
        return QStringLiteral("Süresi doldu");
    // An unknown state is shown as stored rather than left blank.
    return state;
}

} // namespace headoffice
