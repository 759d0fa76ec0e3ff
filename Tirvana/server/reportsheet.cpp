/*
 * Lays out an A4 PDF in memory from top to bottom, with one painter and one vertical position that
 * moves down as things are drawn. Construction prepares the page and prints the heading; text and
 * tables then ask need() for room before drawing, and finish() ends the document and returns its
 * bytes. The takings helpers build rows and a header in the same column order, ready for table().
 */
#include "reportsheet.h"

#include "ticketdocument.h"

namespace {

constexpr int kDpi = 300;

QFont font(double points, bool bold)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace

ReportSheet::ReportSheet(const QString &title)
    : m_buffer(&m_bytes)
    , m_pdf(&m_buffer)
{
    // The buffer, resolution and page layout must be set before the painter begins the first page.
    // The page's own margins are zero, so positions count from the sheet's edge and m_margin alone
    // keeps the border: the heading runs from 12 mm to 25 mm and content starts at 27 mm.
    m_buffer.open(QIODevice::WriteOnly);
    const QString company = ticketdocument::readSettings().company;
    m_pdf.setResolution(kDpi);
    m_pdf.setPageSize(QPageSize(QPageSize::A4));
    m_pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    m_pdf.setTitle(title);
    m_pdf.setCreator(company);
    m_painter.begin(&m_pdf);
    m_margin = mm(12);
    m_y = m_margin;
    text(company, 14, true);
    text(title, 12, true);
    skip(mm(2));
}

double ReportSheet::mm(double millimetres) const
{
    return millimetres * kDpi / 25.4;
}

double ReportSheet::width() const
{
    return mm(210) - 2 * m_margin;
}

void ReportSheet::need(double height)
{
    if (m_y + height <= mm(297) - m_margin)
        return;
    m_pdf.newPage();
    m_y = m_margin;
}

void ReportSheet::text(const QString &line, double points, bool bold)
{
    // Half a millimetre per point leaves space between lines: 10 points get 5 mm, while the type
    // itself is about 3.5 mm high.
    const double height = mm(points * 0.5);
    need(height);
    m_painter.setFont(font(points, bold));
    m_painter.drawText(QRectF(m_margin, m_y, width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                       line);
    m_y += height;
}

void ReportSheet::table(const QStringList &header, const QList<double> &shares,
                        const QList<QStringList> &rows, const QList<int> &boldRows)
{
    double total = 0;
    for (double s : shares)
        total += s;
    const double rowHeight = mm(5);
    const auto drawRow = [&](const QStringList &cells, bool bold, bool shaded) {
        need(rowHeight);
        if (shaded)
            m_painter.fillRect(QRectF(m_margin, m_y, width(), rowHeight), QColor(225, 225, 225));
        m_painter.setFont(font(8, bold));
        double x = m_margin;
        for (int i = 0; i < shares.size(); ++i) {
            const double w = width() * shares.at(i) / total;
            // A row with fewer cells than shares gets blank columns instead of an index error.
            const QString cell = cells.value(i);
            m_painter.drawText(QRectF(x + mm(1), m_y, w - mm(2), rowHeight),
                               Qt::AlignLeft | Qt::AlignVCenter,
                               m_painter.fontMetrics().elidedText(cell, Qt::ElideRight,
                                                                  int(w - mm(2))));
            x += w;
        }
        m_painter.setPen(QPen(Qt::gray, 1));
        m_painter.drawLine(QPointF(m_margin, m_y + rowHeight),
                           QPointF(m_margin + width(), m_y + rowHeight));
        // Text is drawn with the same pen, so the grey of the rule must not stay set.
        m_painter.setPen(Qt::black);
        m_y += rowHeight;
    };
    drawRow(header, true, true);
    for (int r = 0; r < rows.size(); ++r) {
        // A row that would pass 285 mm goes to a new page under a repeated header. Two rows cannot
        // fit where one did not, so need() breaks the page here, before drawRow would do it
        // without the header.
        if (m_y + rowHeight > mm(297) - m_margin) {
            need(2 * rowHeight);
            drawRow(header, true, true);
        }
        drawRow(rows.at(r), boldRows.contains(r), false);
    }
    skip(mm(3));
}

QByteArray ReportSheet::finish()
{
    // Ending the painter completes the PDF, so it comes before the buffer is closed and the bytes
    // are returned.
    m_painter.end();
    m_buffer.close();
    return m_bytes;
}

QList<QStringList> ReportSheet::takingsRows(const QList<reports::Takings> &rows,
                                            const reports::Takings &total, bool byLine)
{
    QList<QStringList> out;
    const auto row = [&](const QString &name, const reports::Takings &t) {
        out << QStringList{name, QString::number(t.sold), QString::number(t.fares),
                           QString::number(t.cancelled), QString::number(t.cancelledFares),
                           QString::number(t.fares - t.cancelledFares)};
    };
    for (const reports::Takings &t : rows)
        row(byLine ? QStringLiteral("%1 %2").arg(t.line).arg(t.lineName) : t.branch, t);
    // The total's index is rows.size(), which is what a caller passes in boldRows to have it stand
    // out.
    row(QStringLiteral("Toplam"), total);
    return out;
}


QStringList ReportSheet::takingsHeader(const QString &first)
{
    return {first,
            QStringLiteral("Satılan"),
            QStringLiteral("Tutar"),
            QStringLiteral("İptal"),
            QStringLiteral("İptal tutarı"),
            QStringLiteral("Net")};
}
