#include "plot/PlotImage.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QImage>
#include <QImageWriter>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QStringList>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "chart/ChartPlan.h"
#include "datacheck/DataCheck.h"
#include "plot/ChartPane.h"

namespace plot {

namespace {

using chart::TQuantity;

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

// The application object for one plot when the process has none: the panes are graphics
// widgets, which need the widgets' style. Without a platform named by the user the offscreen
// one serves, which needs no display. It goes at the end of the plot, and with it what Qt holds
// of the fonts.
class TPlotApplication {
 public:
  TPlotApplication() {
    if (QCoreApplication::instance()) return;
    FPrevious = qInstallMessageHandler(QuietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
  int FArgumentCount = 1;
  char FProgramName[13] = "meteodat-cli";
  char* FArguments[2] = {FProgramName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};

// The scene of the panes and the note, ready to be rendered into an image of Width x Height.
class TPlotScene {
 public:
  TPlotScene(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
             const presentation::TRegionalSettings& Settings, const TPlotRequest& Request)
      : FWidth(Request.Width),
        FHeight(Request.Height),
        FPlan(Store, First, Last, chart::PanesOfQuantities(Request.Quantities), Settings,
              datacheck::TCheckLimits{}, datacheck::NowTimestamp(), Request.Which) {
    FNote = QString::fromStdString(FPlan.Note());
    const QRect Wrapped =
        QFontMetrics(NoteFont())
            .boundingRect(QRect(0, 0, std::max(1, FWidth - 2 * NoteMargin), FHeight),
                          Qt::AlignLeft | Qt::TextWordWrap, FNote);
    FNoteHeight = std::clamp(Wrapped.height() + NoteMargin, NoteLeastHeight,
                             std::max(NoteLeastHeight, FHeight / 3));
    const chart::TTimeSpan Span = FPlan.WholeSpan();

    FScene.setSceneRect(0, 0, FWidth, FHeight);
    const int PanesHeight = std::max(1, FHeight - FNoteHeight);
    const int Count = static_cast<int>(FPlan.Panes().size());
    for (int Index = 0; Index < Count; ++Index) {
      const chart::TChartPlan::TPane& Planned = FPlan.Panes()[static_cast<std::size_t>(Index)];
      const chart::TPaneChoice& Choice = Planned.Choice;
      const std::vector<TQuantity>& Lines = Planned.Quantities;
      const std::vector<const chart::TChartSeries*>& Series = Planned.Series;
      const int Top = PanesHeight * Index / Count;
      const int Bottom = PanesHeight * (Index + 1) / Count;
      auto* Pane = new TChartPane(Choice.Pane, Choice.Unit, Settings);
      FScene.addItem(Pane);  // the scene owns it
      Pane->SetData(&Planned);
      // The lines left undrawn leave the legend too; the pane's series come in line order.
      const QList<QAbstractSeries*> PaneSeries = Pane->series();
      for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
        if (Choice.Drawn[Line] || static_cast<qsizetype>(Line) >= PaneSeries.size()) continue;
        for (QLegendMarker* Marker :
             Pane->legend()->markers(PaneSeries[static_cast<qsizetype>(Line)])) {
          Marker->setVisible(false);
        }
      }
      const QSizeF Size(FWidth, std::max(1, Bottom - Top));
      Pane->setGeometry(QRectF(QPointF(0, Top), Size));
      Pane->Draw(Span.From, Span.To, Size);
      // Points at a single time stamp make a line of no length: they are shown as dots.
      for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
        const chart::TChartSeries* Drawn = Series[Line];
        auto* Shown = static_cast<qsizetype>(Line) < PaneSeries.size()
                          ? qobject_cast<QLineSeries*>(PaneSeries[static_cast<qsizetype>(Line)])
                          : nullptr;
        if (Drawn && Shown && Drawn->PointCount() > 0 && Drawn->FirstTime() == Drawn->LastTime()) {
          Shown->setPointsVisible(true);
        }
      }
    }
    // The panes lay out their axes and legends on posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // Draws the panes and the note on Painter, over a white ground.
  void Render(QPainter& Painter) {
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF Whole(0, 0, FWidth, FHeight);
    Painter.fillRect(Whole, Qt::white);
    FScene.render(&Painter, Whole, Whole);
    const QRect NoteArea(NoteMargin, std::max(0, FHeight - FNoteHeight),
                         std::max(1, FWidth - 2 * NoteMargin), FNoteHeight);
    Painter.setPen(Qt::black);
    Painter.setFont(NoteFont());
    Painter.drawText(NoteArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, FNote);
  }

  const QString& Note() const { return FNote; }

 private:
  int FWidth;
  int FHeight;
  chart::TChartPlan FPlan;
  QString FNote;
  int FNoteHeight = NoteLeastHeight;
  QGraphicsScene FScene;
};

std::string Bytes(const QByteArray& Data) {
  return std::string(Data.constData(), static_cast<std::size_t>(Data.size()));
}

std::string PngOf(TPlotScene& Scene, int Width, int Height) {
  QImage Image(Width, Height, QImage::Format_RGB32);
  if (Image.isNull()) throw std::bad_alloc();
  {
    QPainter Painter(&Image);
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
    QPainter Painter;
    if (!Painter.begin(&Generator)) throw std::runtime_error("Cannot make the SVG document");
    Scene.Render(Painter);
  }
  std::string Document = Bytes(Data);
  SizeInPixels(Document, Width, Height);
  return Document;
}

}  // namespace

std::optional<TImageFormat> ImageFormatOfName(const std::string& FileName) {
  if (FileName.size() < 4) return std::nullopt;
  std::string Extension = FileName.substr(FileName.size() - 4);
  for (char& Letter : Extension) {
    Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
  }
  if (Extension == ".png") return TImageFormat::Png;
  if (Extension == ".svg") return TImageFormat::Svg;
  return std::nullopt;
}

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
  return Request.Format == TImageFormat::Png ? PngOf(Scene, Width, Height)
                                             : SvgOf(Scene, Width, Height);
}

}  // namespace plot
