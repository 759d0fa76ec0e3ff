#pragma once

#include "company/reports.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

// An A4 report page by page: the company's name and the title on top, lines of text and
// tables that go on to a new page when the page is full. The documents of reportdocument.h.
class ReportSheet
{
public:
    explicit ReportSheet(const QString &title);

    QPainter &painter() { return m_painter; }
    double mm(double millimetres) const;
    double left() const { return m_margin; }
    double width() const; // between the margins
    double y() const { return m_y; }
    void skip(double height) { m_y += height; }
    // Leaves room for height, on a new page when this one has not that much.
    void need(double height);

    void text(const QString &line, double points = 10, bool bold = false);
    // Columns sized by their share of the width; the header again on each new page.
    void table(const QStringList &header, const QList<double> &shares,
               const QList<QStringList> &rows, const QList<int> &boldRows = {});

    QByteArray finish();

    // Takings as table rows (name, sold, fares, cancelled, their fares, net), the total last.
    static QList<QStringList> takingsRows(const QList<reports::Takings> &rows,
                                          const reports::Takings &total, bool byLine);
    static QStringList takingsHeader(const QString &first);

private:
    QBuffer m_buffer;
    QByteArray m_bytes;
    QPdfWriter m_pdf;
    QPainter m_painter;
    double m_margin = 0;
    double m_y = 0;
};
