// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PlotImage.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QStringList>
#ifndef _WIN32
#include <QSvgGenerator>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "chart/ChartPlan.h"
#include "chart/ChartStream.h"
#include "datacheck/DataCheck.h"
#include "plot/ChartPane.h"

namespace plot {

namespace {

// The note under the panes: its font's size and the least height of its area, in pixels (the
// same in a PNG and an SVG); a long note wraps onto more lines, up to a third of the image.
constexpr int NotePixels = 12;
constexpr int NoteLeastHeight = 24;
constexpr int NoteMargin = 8;

QFont NoteFont() {
  QFont Font = QApplication::font();
  Font.setPixelSize(NotePixels);
  return Font;
}

// Qt's notes about the environment (no runtime folder, say) are no business of a cron job's
// mail: only its critical messages reach the standard error.
void QuietMessages(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (Type == QtCriticalMsg || Type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
  }
}

// The platform of the application of a plot, whatever QT_QPA_PLATFORM names: offscreen, which
// needs no display and draws with the same fonts (on Windows the windows one, which starts
// everywhere and has the system's fonts, where the offscreen one finds fonts only in a folder
// named to it). A platform named there could fail to start (xcb with no display or one naming no
// server, wayland without its compositor, a name Qt does not know), and Qt then ends the process
// on the spot; a plot never shows a window, so it has no use for one.
QByteArray PlotPlatform() {
#ifdef _WIN32
  return QByteArrayLiteral("windows");
#else
  return QByteArrayLiteral("offscreen");
#endif
}

// The application object for one plot when the process has none: the panes are widgets, which
// need the widgets' style. The platform is PlotPlatform's, given on the application's command
// line, which goes before QT_QPA_PLATFORM. It goes at the end of the plot, and with it what Qt
// holds of the fonts.
class TPlotApplication {
 public:
  TPlotApplication() {
    if (QCoreApplication::instance()) return;
    FPrevious = qInstallMessageHandler(QuietMessages);
    FPlatform = PlotPlatform();
    FArguments[2] = FPlatform.data();
    FApplication = std::make_unique<QApplication>(FArgumentCount, FArguments);
  }
  TPlotApplication(const TPlotApplication&) = delete;
  TPlotApplication& operator=(const TPlotApplication&) = delete;
  ~TPlotApplication() {
    if (!FApplication) return;
    FApplication.reset();
    qInstallMessageHandler(FPrevious);
  }

 private:
  QtMessageHandler FPrevious = nullptr;
  QByteArray FPlatform;
  int FArgumentCount = 3;
  char FProgramName[13] = "meteodat-cli";
  char FPlatformOption[10] = "-platform";
  char* FArguments[4] = {FProgramName, FPlatformOption, nullptr, nullptr};
  std::unique_ptr<QApplication> FApplication;
};

// The panes and the note, ready to be drawn into an image of Width x Height: of a plan of the
// store, or of a plan that reads the records again for the lines (TStreamedPlan). Both lay out
// and draw alike, so that their images are the same.
class TPlotScene {
 public:
  TPlotScene(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
             const presentation::TRegionalSettings& Settings, const TPlotRequest& Request)
      : FWidth(Request.Width), FHeight(Request.Height) {
    FPlan = std::make_unique<chart::TChartPlan>(
        Store, First, Last, chart::PanesOfQuantities(Request.Quantities), Settings,
        datacheck::TCheckLimits{}, datacheck::NowTimestamp(), Request.Which);
    const chart::TTimeSpan Span =
        LayOut(FPlan->Note(), FPlan->Range().Count, FPlan->WholeSpan(), Request);
    const int Count = static_cast<int>(FPlan->Panes().size());
    for (int Index = 0; Index < Count; ++Index) {
      const chart::TChartPlan::TPane& Planned = FPlan->Panes()[static_cast<std::size_t>(Index)];
      TPlacedPane& Placed = Place(Index, Count, Planned.Choice, Settings, Request);
      Placed.Pane->SetData(&Planned);
      Placed.Pane->Draw(Span.From, Span.To, Placed.Size);
      Report(Planned.Choice.Pane, *Placed.Pane, Request);
    }
  }

  TPlotScene(const chart::TStreamedPlan& Plan, const presentation::TRegionalSettings& Settings,
             const TPlotRequest& Request)
      : FWidth(Request.Width), FHeight(Request.Height) {
    const chart::TTimeSpan Laid =
        LayOut(Plan.Note(), Plan.Range().Count, Plan.WholeSpan(), Request);
    const chart::TTimeSpan Span = chart::DrawableSpan(Laid.From, Laid.To);
    const int Count = static_cast<int>(Plan.Panes().size());
    std::vector<int> Rows;
    int Columns = 1;
    for (int Index = 0; Index < Count; ++Index) {
      const chart::TStreamedPlan::TPane& Planned = Plan.Panes()[static_cast<std::size_t>(Index)];
      TPlacedPane& Placed = Place(Index, Count, Planned.Choice, Settings, Request);
      Placed.Pane->SetLegend(Planned.Choice.Drawn, Planned.HasMarks);
      const QRectF Area = TChartPane::PlotAreaOf(Placed.Size);
      Columns = static_cast<int>(Area.width());
      Rows.push_back(static_cast<int>(Area.height()));
    }
    std::vector<chart::TPaneView> Views =
        Plan.ViewPanes(Span, Columns, Rows, chart::TViewOptions{Request.ScaleWithoutFindings});
    for (std::size_t Index = 0; Index < FPanes.size(); ++Index) {
      TPlacedPane& Placed = FPanes[Index];
      Placed.Pane->DrawView(std::move(Views[Index]), Placed.Size);
      Report(Plan.Panes()[Index].Choice.Pane, *Placed.Pane, Request);
    }
  }

  // Draws the panes and the note on Painter, over a white ground.
  void Render(QCPPainter& Painter) {
    Painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF Whole(0, 0, FWidth, FHeight);
    Painter.fillRect(Whole, Qt::white);
    for (const TPlacedPane& Placed : FPanes) {
      Painter.save();
      Painter.translate(0, Placed.Top);
      Placed.Pane->toPainter(&Painter, Placed.Size.width(), Placed.Size.height());
      Painter.restore();
    }
    if (FEmpty) {
      QFont Font = NoteFont();
      Font.setPixelSize(NotePixels * 2);
      Painter.setPen(Qt::darkGray);
      Painter.setFont(Font);
      Painter.drawText(QRect(0, 0, FWidth, FPanesHeight), Qt::AlignCenter,
                       QStringLiteral("No records"));
    }
    const QRect NoteArea(NoteMargin, std::max(0, FHeight - FNoteHeight),
                         std::max(1, FWidth - 2 * NoteMargin), FNoteHeight);
    Painter.setPen(Qt::black);
    Painter.setFont(NoteFont());
    Painter.drawText(NoteArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, FNote);
  }

  const QString& Note() const { return FNote; }

 private:
  struct TPlacedPane {
    int Top;
    QSize Size;
    std::unique_ptr<TChartPane> Pane;
  };

  // Sizes the note, and gives the span of the time axis: the whole span, or the view asked for
  // within it.
  chart::TTimeSpan LayOut(const std::string& Note, std::int32_t Count, chart::TTimeSpan Whole,
                          const TPlotRequest& Request) {
    FNote = QString::fromStdString(Note);
    const QRect Wrapped =
        QFontMetrics(NoteFont())
            .boundingRect(QRect(0, 0, std::max(1, FWidth - 2 * NoteMargin), FHeight),
                          Qt::AlignLeft | Qt::TextWordWrap, FNote);
    FNoteHeight = std::clamp(Wrapped.height() + NoteMargin, NoteLeastHeight,
                             std::max(NoteLeastHeight, FHeight / 3));
    chart::TTimeSpan Span = Whole;
    if (Request.View) {
      if (Count == 0 || Request.View->To < Whole.From || Request.View->From > Whole.To) {
        throw EViewOutside("The view lies outside the times of the records drawn");
      }
      Span = chart::ViewWithin(Request.View->From, Request.View->To, Whole);
    }
    FEmpty = Count == 0;
    FPanesHeight = std::max(1, FHeight - FNoteHeight);
    return Span;
  }

  // The Index-th of Count panes, placed in its share of the height.
  TPlacedPane& Place(int Index, int Count, const chart::TPaneChoice& Choice,
                     const presentation::TRegionalSettings& Settings, const TPlotRequest& Request) {
    const int Top = FPanesHeight * Index / Count;
    const int Bottom = FPanesHeight * (Index + 1) / Count;
    auto Pane = std::make_unique<TChartPane>(Choice.Pane, Choice.Unit, Settings);
    Pane->SetOptions(chart::TViewOptions{Request.ScaleWithoutFindings});
    const QSize Size(FWidth, std::max(1, Bottom - Top));
    Pane->setGeometry(QRect(QPoint(0, Top), Size));
    FPanes.push_back({Top, Size, std::move(Pane)});
    return FPanes.back();
  }

  static void Report(chart::TPaneKind Kind, const TChartPane& Pane, const TPlotRequest& Request) {
    if (!Request.Axes) return;
    const chart::TPaneView& View = Pane.View();
    Request.Axes->push_back({Kind, View.Span, View.Ticks, View.DataMin, View.DataMax});
  }

  int FWidth;
  int FHeight;
  std::unique_ptr<chart::TChartPlan> FPlan;
  QString FNote;
  int FNoteHeight = NoteLeastHeight;
  int FPanesHeight = 1;
  bool FEmpty = false;
  std::vector<TPlacedPane> FPanes;
};

std::string Bytes(const QByteArray& Data) {
  return std::string(Data.constData(), static_cast<std::size_t>(Data.size()));
}

std::string PngOf(TPlotScene& Scene, int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  if (Image.isNull()) throw std::bad_alloc();
  {
    QCPPainter Painter(&Image);
    Scene.Render(Painter);
  }
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter Writer(&Buffer, "png");
  if (!Writer.write(Image)) {
    throw std::runtime_error("Cannot encode the image: " + Writer.errorString().toStdString());
  }
  return Bytes(Data);
}

#ifndef _WIN32
// The generator gives the document's size in millimetres; a web page wants the pixels of the
// view box, as a PNG of the same size has them.
void SizeInPixels(std::string& Document, int Width, int Height) {
  const std::size_t Root = Document.find("<svg");
  if (Root == std::string::npos) return;
  const std::size_t RootEnd = Document.find('>', Root);
  for (const auto& [Name, Value] :
       {std::pair{std::string(" width=\""), Width}, std::pair{std::string(" height=\""), Height}}) {
    const std::size_t Start = Document.find(Name, Root);
    if (Start == std::string::npos || Start > RootEnd) continue;
    const std::size_t ValueStart = Start + Name.size();
    const std::size_t ValueEnd = Document.find('"', ValueStart);
    if (ValueEnd == std::string::npos || ValueEnd > RootEnd) continue;
    Document.replace(ValueStart, ValueEnd - ValueStart, std::to_string(Value));
  }
}

std::string SvgOf(TPlotScene& Scene, int Width, int Height) {
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  QSvgGenerator Generator;
  Generator.setOutputDevice(&Buffer);
  Generator.setSize(QSize(Width, Height));
  Generator.setViewBox(QRect(0, 0, Width, Height));
  // The resolution of an image, so that the texts take the size they take in a PNG.
  Generator.setResolution(QImage(1, 1, QImage::Format_RGB32).logicalDpiX());
  Generator.setTitle(QStringLiteral("Weather station history"));
  Generator.setDescription(Scene.Note());
  {
    QCPPainter Painter;
    if (!Painter.begin(&Generator)) throw std::runtime_error("Cannot make the SVG document");
    Scene.Render(Painter);
  }
  std::string Document = Bytes(Data);
  SizeInPixels(Document, Width, Height);
  return Document;
}
#endif

// A page of the image's size, at the resolution of an image, so that the texts take the size
// they take in a PNG.
std::string PdfOf(TPlotScene& Scene, int Width, int Height) {
  QByteArray Data;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter Writer(&Buffer);
    const int Resolution = QImage(1, 1, QImage::Format_RGB32).logicalDpiX();
    Writer.setResolution(Resolution);
    Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    Writer.setPageSize(QPageSize(QSizeF(Width * 72.0 / Resolution, Height * 72.0 / Resolution),
                                 QPageSize::Point, QString(), QPageSize::ExactMatch));
    Writer.setTitle(QStringLiteral("Weather station history"));
    Writer.setCreator(QStringLiteral("meteodat-cli"));
    QCPPainter Painter;
    if (!Painter.begin(&Writer)) throw std::runtime_error("Cannot make the PDF document");
    Scene.Render(Painter);
  }
  return Bytes(Data);
}

std::string Encoded(TPlotScene& Scene, TImageFormat Format, int Width, int Height);

}  // namespace

std::string PlotImage(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                      const presentation::TRegionalSettings& Settings,
                      const TPlotRequest& Request) {
  const TPlotApplication Application;
  const int Width = std::clamp(Request.Width, LeastImageSide, GreatestImageSide);
  const int Height = std::clamp(Request.Height, LeastImageSide, GreatestImageSide);
  TPlotRequest Clamped = Request;
  Clamped.Width = Width;
  Clamped.Height = Height;
  TPlotScene Scene(Store, First, Last, Settings, Clamped);
  return Encoded(Scene, Request.Format, Width, Height);
}

std::string PlotImage(const TStreamedRecords& Records,
                      const presentation::TRegionalSettings& Settings,
                      const TPlotRequest& Request) {
  const TPlotApplication Application;
  const int Width = std::clamp(Request.Width, LeastImageSide, GreatestImageSide);
  const int Height = std::clamp(Request.Height, LeastImageSide, GreatestImageSide);
  TPlotRequest Clamped = Request;
  Clamped.Width = Width;
  Clamped.Height = Height;
  const chart::TStreamedPlan Plan(chart::PanesOfQuantities(Request.Quantities), Request.Which,
                                  Records.Findings, Records.Records);
  TPlotScene Scene(Plan, Settings, Clamped);
  return Encoded(Scene, Request.Format, Width, Height);
}

namespace {

std::string Encoded(TPlotScene& Scene, TImageFormat Format, int Width, int Height) {
  switch (Format) {
    case TImageFormat::Svg:
#ifdef _WIN32
      throw std::runtime_error("This build writes no SVG, only PNG and PDF");
#else
      return SvgOf(Scene, Width, Height);
#endif
    case TImageFormat::Pdf:
      return PdfOf(Scene, Width, Height);
    case TImageFormat::Png:
      break;
  }
  return PngOf(Scene, Width, Height);
}

}  // namespace

}  // namespace plot
