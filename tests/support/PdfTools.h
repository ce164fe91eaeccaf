#pragma once
// Reading printed output back as a person would: the text of a PDF (pdftotext)
// and the QR code in its first page (rendered with pdftoppm, decoded by zbarimg).

#include <QString>
#include <QStringList>

namespace pdftools {

// The text of every page; pages are separated by a form feed.
QString text(const QString &pdfPath);
int pageCount(const QString &pdfPath);
// The page size in points (1/72 inch), "W x H", as pdfinfo gives it.
QString pageSize(const QString &pdfPath);
// The texts of every QR code on the first page, or an empty list.
QStringList qrCodes(const QString &pdfPath);
// The texts of every QR code in an image file.
QStringList qrCodesInImage(const QString &imagePath);

} // namespace pdftools
