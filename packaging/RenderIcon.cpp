// meteodat-render-icon SVG PNG SIZE: draws the SVG icon as a SIZE x SIZE PNG, for the icon
// themes that take no SVG. Exits 1, saying why, when the SVG cannot be read or the PNG written.
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: meteodat-render-icon SVG PNG SIZE\n");
    return 1;
  }
  const int Size = std::atoi(argv[3]);
  QSvgRenderer Renderer(QString::fromLocal8Bit(argv[1]));
  if (!Renderer.isValid() || Size <= 0) {
    std::fprintf(stderr, "cannot read the icon %s\n", argv[1]);
    return 1;
  }
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  {
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Renderer.render(&Painter);
  }
  if (!Image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "cannot write the icon %s\n", argv[2]);
    return 1;
  }
  return 0;
}
