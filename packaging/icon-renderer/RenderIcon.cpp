// Renders one of the program's SVG pictures to a square PNG of the given size: the hicolor
// theme's fixed-size icons (some desktops and menus ignore the scalable one), and the
// pictures of the Windows build, whose Qt draws no SVG.
// Usage: RenderIcon <icon.svg> <size> <out.png>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <size> <out.png>\n", argv[0]);
    return 2;
  }
  bool sizeOk = false;
  const int size = QString::fromLocal8Bit(argv[2]).toInt(&sizeOk);
  if (!sizeOk || size < 1 || size > 1024) {
    std::fprintf(stderr, "%s: bad size '%s'\n", argv[0], argv[2]);
    return 2;
  }
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "%s: cannot read SVG '%s'\n", argv[0], argv[1]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
  }
  if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
