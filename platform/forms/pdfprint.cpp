#include "pdfprint.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryFile>

#include <stdexcept>

namespace forms {

namespace {
// Enough for text and a QR code to read sharply; a printer's 1200 dpi would only cost memory.
constexpr int kMaxDpi = 300;
} // namespace

void printPdf(QPrinter &printer, const QByteArray &pdf)
{
    // Loading from a file is synchronous; from a device it is not.
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw std::runtime_error("Belge yazdırılmak üzere hazırlanamadı");
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        throw std::runtime_error("Yazdırılacak belge okunamadı");

    printer.setFullPage(true);
    printer.setPageSize(QPageSize(document.pagePointSize(0), QPageSize::Point, QString(),
                                  QPageSize::FuzzyMatch));
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("Yazıcı başlatılamadı");
    const int dpi = qMin(printer.resolution(), kMaxDpi);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        const QImage image = document.render(page, (points * dpi / 72.0).toSize());
        // Fills the paper's width, keeping the page's proportions.
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const qreal scale = paper.width() / points.width();
        painter.drawImage(QRectF(0, 0, paper.width(), points.height() * scale), image);
    }
    painter.end();
}

} // namespace forms
