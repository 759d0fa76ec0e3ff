#pragma once

#include <QByteArray>

class QPrinter;

namespace forms {

// Prints a PDF document made elsewhere: each page drawn as a picture on a page of the
// document's own size, so a ticket on a receipt roll stays on the roll's width. Throws when
// the bytes are no PDF or the printer cannot start.
void printPdf(QPrinter &printer, const QByteArray &pdf);

} // namespace forms
