// A one-page PDF file painted through QPainter by a paint engine of our own: paths, pens, fills,
// clips and transforms as PDF operators, images deflated, text in Type 3 fonts made from the glyph
// outlines of the fonts used (selectable and searchable through ToUnicode maps). Qt's own PDF
// writer embeds a TrueType subset in every file, which costs more than the rest of a plot's page.
#pragma once

#include <QPaintDevice>
#include <QString>
#include <memory>
#include <string>

class PdfPageEngine;

class PdfPage : public QPaintDevice {
 public:
  // A page of width x height points; the painter's device units are 1/dpi inch, as for a printer
  // of that resolution.
  PdfPage(int widthPoints, int heightPoints, int dpi);
  ~PdfPage() override;
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  QPaintEngine* paintEngine() const override;
  // The whole file, once the painter has ended. Streams are deflated (igzip) at level
  // `deflateLevel`; `creationDate` is written as given (D:YYYYMMDDHHmmSSZ).
  std::string file(const QString& title, const QString& creator, const std::string& creationDate,
                   int deflateLevel) const;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  int widthPoints_, heightPoints_, dpi_;
  std::unique_ptr<PdfPageEngine> engine_;
};
