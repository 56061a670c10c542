// Draws the editor's own pictures (tool-bar fallbacks, program icon, background
// tile) into editor/ui/images/. Run once by hand when a picture changes:
//   g++ -std=c++20 -fPIC scripts/draw-images.cpp $(pkg-config --cflags --libs Qt6Gui) -o
//   /tmp/draw-images QT_QPA_PLATFORM=offscreen /tmp/draw-images editor/ui/images
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cmath>
#include <functional>

namespace {

// The outline colour shared by the page, floppy, printer, magnifier and icon-frame drawings.
const QColor Ink(40, 52, 72);

// A square image cleared to transparent, so anything left unpainted stays see-through in the saved
// PNG.
QImage Canvas(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// A sheet with its top-right corner folded, in 22-pixel coordinates. The two extra lines draw the
// fold's edges. Half-pixel coordinates with a 1-pixel pen put each edge on one pixel row instead
// of blurring it over two.
void Page(QPainter& p, QColor fill = QColor(250, 250, 246)) {
  QPainterPath path;
  path.moveTo(4, 1.5);
  path.lineTo(13.5, 1.5);
  path.lineTo(18.5, 6.5);
  path.lineTo(18.5, 20.5);
  path.lineTo(4, 20.5);
  path.closeSubpath();
  p.setPen(QPen(Ink, 1));
  p.setBrush(fill);
  p.drawPath(path);
  p.drawLine(QPointF(13.5, 1.5), QPointF(13.5, 6.5));
  p.drawLine(QPointF(13.5, 6.5), QPointF(18.5, 6.5));
}

// Ruled text lines every 3 pixels from `from` to `to` inclusive, between x 7 and 15; Lines(p, 9,
// 17) draws rows 9, 12 and 15.
void Lines(QPainter& p, int from, int to) {
  p.setPen(QPen(QColor(120, 130, 150), 1));
  for (int y = from; y <= to; y += 3) p.drawLine(7, y, 15, y);
}

// A diskette fitted to r. The white label starts at half height and covers 45% of it across the
// middle 60%; the grey shutter covers the top 32% across the middle half.
void Floppy(QPainter& p, QRectF r) {
  p.setPen(QPen(Ink, 1));
  p.setBrush(QColor(60, 110, 190));
  p.drawRoundedRect(r, 1.5, 1.5);
  p.setBrush(QColor(245, 245, 245));
  p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.5, r.width() * 0.6,
                    r.height() * 0.45));
  p.setBrush(QColor(200, 205, 215));
  p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.32));
}

// Centres bold text in box, which defaults to the whole 22-pixel canvas; pixel is the font height.
// Qt falls back to another font when the named one is missing, so the symbol glyphs depend on the
// machine's fonts.
void Glyph(QPainter& p, const QString& text, QColor colour, int pixel,
           QRectF box = QRectF(0, 0, 22, 22)) {
  QFont f("DejaVu Sans");
  f.setPixelSize(pixel);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, text);
}

// The handle starts 0.72 r along each axis, which is about 1.02 r from the centre, just past the
// rim, and ends at 1.7 r.
void Magnifier(QPainter& p, QPointF c, double r) {
  p.setPen(QPen(Ink, 2));
  p.setBrush(QColor(200, 230, 250, 200));
  p.drawEllipse(c, r, r);
  p.setPen(QPen(QColor(120, 80, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(r * 0.72, r * 0.72), c + QPointF(r * 1.7, r * 1.7));
}

// A curved arrow whose head points left when left is true, otherwise right; main draws only the
// left one, for undo.
void Arrow(QPainter& p, bool left) {
  QPainterPath path;
  if (left) {
    path.moveTo(18, 17);
    path.cubicTo(18, 7, 11, 6, 6, 9);
  } else {
    path.moveTo(4, 17);
    path.cubicTo(4, 7, 11, 6, 16, 9);
  }
  p.setPen(QPen(QColor(40, 110, 200), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // The head's tip sits at the curve's end side (x 3 or 19), with its base on x 9 or 13.
  QPolygonF head;
  if (left)
    head << QPointF(3, 8) << QPointF(9, 4) << QPointF(9, 13);
  else
    head << QPointF(19, 8) << QPointF(13, 4) << QPointF(13, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 110, 200));
  p.drawPolygon(head);
}

// The input paper, then the body, then the output paper drawn over the body's front. The lamp is
// drawn last with no pen, so it has no outline.
void Printer(QPainter& p) {
  p.setPen(QPen(Ink, 1));
  p.setBrush(QColor(250, 250, 246));
  p.drawRect(QRectF(6.5, 2.5, 9, 7));
  p.setBrush(QColor(150, 155, 165));
  p.drawRoundedRect(QRectF(2.5, 8.5, 17, 8), 2, 2);
  p.setBrush(QColor(250, 250, 246));
  p.drawRect(QRectF(6.5, 13.5, 9, 6));
  p.setBrush(QColor(80, 200, 90));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(16.5, 11), 1, 1);
}

// darker(160) divides the colour's brightness by 1.6 for the outline. The bow is centred at (7,8),
// the shaft reaches x 19.5 with two teeth under it, and the white hole is drawn last so it sits on
// top.
void Key(QPainter& p, QColor colour) {
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(colour);
  p.drawEllipse(QPointF(7, 8), 4.5, 4.5);
  p.drawRect(QRectF(10.5, 6.8, 9, 2.6));
  p.drawRect(QRectF(15.5, 9, 2, 4));
  p.drawRect(QRectF(12.5, 9, 1.8, 3));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(6, 8), 1.5, 1.5);
}

// Runs paint on a fresh antialiased 22-pixel transparent canvas; every tool-bar picture below goes
// through here.
QImage Draw22(const std::function<void(QPainter&)>& paint) {
  QImage img = Canvas(22);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return img;
}

// The 64-pixel program icon: a rounded square shading from lighter to darker blue downward, a
// lined page, and a padlock.
QImage MainIcon() {
  QImage img = Canvas(64);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 64);
  g.setColorAt(0, QColor(70, 120, 200));
  g.setColorAt(1, QColor(30, 60, 120));
  p.setPen(QPen(QColor(20, 40, 80), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(3, 3, 58, 58), 12, 12);
  // a page with a lock on it
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(QColor(250, 250, 240));
  p.drawRect(QRectF(14, 9, 30, 40));
  p.setPen(QPen(QColor(150, 150, 160), 2));
  // Three page lines, at y 16, 21 and 26.
  for (int y = 16; y <= 30; y += 5) p.drawLine(19, y, 39, y);
  p.setPen(QPen(QColor(120, 90, 20), 3.5));
  p.setBrush(Qt::NoBrush);
  // drawArc takes angles in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse:
  // the padlock's shackle.
  p.drawArc(QRectF(34, 28, 16, 18), 0, 180 * 16);
  p.setPen(QPen(QColor(120, 90, 20), 1.5));
  p.setBrush(QColor(240, 190, 40));
  p.drawRoundedRect(QRectF(31, 36, 22, 18), 3, 3);
  p.setBrush(QColor(60, 40, 10));
  p.drawEllipse(QPointF(42, 43), 2.5, 2.5);
  // The keyhole: a dot over a short bar.
  p.drawRect(QRectF(41, 44, 2, 6));
  return img;
}

QImage Background() {
  // A quiet parchment tile; seamless because every mark wraps around.
  const int n = 96;
  QImage img(n, n, QImage::Format_RGB32);
  img.fill(QColor(226, 230, 236));
  // The fixed seed makes every run draw the same dots.
  QRandomGenerator rng(20260101);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 900; ++i) {
    const int x = rng.bounded(n), y = rng.bounded(n);
    // shade 0 to 13 lightens each dot by the same amount in every channel.
    const int shade = rng.bounded(14);
    QColor c(214 + shade, 219 + shade, 228 + shade);
    // Each dot is drawn again shifted by the tile size in every direction, so a dot cut off at one
    // edge continues at the opposite edge. A dot at x 95 with radius 1.2 spills past 96, and its
    // copy at x -1 fills column 0.
    for (int dx : {0, n, -n})
      for (int dy : {0, n, -n}) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(x + dx, y + dy), 1.2, 1.2);
      }
  }
  p.setPen(QPen(QColor(205, 212, 224), 1));
  // Grid lines at 0, 24, 48 and 72; 24 divides 96, so the grid keeps its spacing across tile
  // joins.
  for (int k = 0; k < n; k += 24) {
    p.drawLine(0, k, n, k);
    p.drawLine(k, 0, k, n);
  }
  return img;
}

// A 252 by 182 picture. The gradient fills the whole image, so the RGB32 pixels that QImage leaves
// uninitialised never show.
QImage About() {
  QImage img(252, 182, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 182);
  g.setColorAt(0, QColor(18, 28, 58));
  g.setColorAt(1, QColor(40, 70, 120));
  p.fillRect(img.rect(), g);
  // A separate fixed seed gives the same digits on every run.
  QRandomGenerator rng(1701);
  p.setPen(QColor(120, 160, 220, 90));
  QFont f("DejaVu Sans Mono");
  f.setPixelSize(9);
  p.setFont(f);
  for (int row = 0; row < 20; ++row) {
    QString line;
    // bounded(16) gives 0 to 15, written as one uppercase hexadecimal digit.
    for (int k = 0; k < 42; ++k) line += QString::number(rng.bounded(16), 16).toUpper();
    // Rows are 9 pixels apart at the 9-pixel font size. Their baselines run from y 9 to y 180,
    // inside the 182-pixel height.
    p.drawText(2, 9 + row * 9, line);
  }
  return img;
}

}  // namespace

// QGuiApplication has to exist before any QPainter draws text, because fonts need it.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The directory comes from the first argument, or is the current directory when no argument is
  // given.
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  auto save = [&](const QImage& img, const char* name) {
    // qFatal ends the program, so one unwritable file stops every later picture.
    if (!img.save(dir + "/" + name + ".png")) qFatal("cannot write %s", name);
  };

  save(Draw22([](QPainter& p) {
         Page(p);
         Lines(p, 9, 17);
       }),
       "file");
  save(Draw22([](QPainter& p) {
         Page(p);
         // The pencil glyph is boxed over the page's lower right.
         Glyph(p, "✎", QColor(180, 90, 20), 14, QRectF(5, 5, 16, 16));
       }),
       "edit");
  save(Draw22([](QPainter& p) { Magnifier(p, QPointF(9, 9), 5.5); }), "search");
  save(Draw22([](QPainter& p) { Glyph(p, "⚙", QColor(90, 100, 120), 20); }), "options");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(30, 90, 180), 1));
         p.setBrush(QColor(60, 130, 220));
         p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
         Glyph(p, "?", Qt::white, 15);
       }),
       "help");
  // A page with a yellow badge carrying a plus at its lower right.
  save(Draw22([](QPainter& p) {
         Page(p);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(250, 200, 40));
         p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
         Glyph(p, "+", QColor(120, 70, 0), 10, QRectF(11, 11, 10, 10));
       }),
       "new");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(150, 110, 30), 1));
         p.setBrush(QColor(235, 190, 90));
         p.drawRect(QRectF(1.5, 5.5, 18, 13));
         p.drawRect(QRectF(1.5, 3.5, 7, 3));
         p.setBrush(QColor(250, 215, 120));
         QPolygonF flap;
         // The folder's front flap, slanted so the open side faces right.
         flap << QPointF(4.5, 9.5) << QPointF(21, 9.5) << QPointF(19.5, 18.5) << QPointF(1.5, 18.5);
         p.drawPolygon(flap);
       }),
       "open");
  save(Draw22([](QPainter& p) { Floppy(p, QRectF(2.5, 2.5, 17, 17)); }), "save");
  // A smaller floppy with a pencil laid across its lower-right corner.
  save(Draw22([](QPainter& p) {
         Floppy(p, QRectF(1.5, 1.5, 14, 14));
         p.setPen(QPen(QColor(180, 90, 20), 1));
         p.setBrush(QColor(250, 200, 60));
         QPolygonF pen;
         pen << QPointF(11, 19) << QPointF(19, 11) << QPointF(21, 13) << QPointF(13, 21)
             << QPointF(10.5, 21.5);
         p.drawPolygon(pen);
       }),
       "saveas");
  save(Draw22([](QPainter& p) {
         Printer(p);
         Glyph(p, "⚙", QColor(60, 60, 70), 11, QRectF(11, 11, 11, 11));
       }),
       "printsetup");
  save(Draw22([](QPainter& p) { Printer(p); }), "print");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(120, 80, 40), 1));
         p.setBrush(QColor(190, 140, 90));
         p.drawRect(QRectF(3.5, 2.5, 10, 17));
         p.setPen(QPen(QColor(200, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(11, 11), QPointF(20, 11));
         p.drawLine(QPointF(17, 8), QPointF(20, 11));
         p.drawLine(QPointF(17, 14), QPointF(20, 11));
       }),
       "exit");
  save(Draw22([](QPainter& p) { Arrow(p, true); }), "undo");
  save(Draw22([](QPainter& p) { Glyph(p, "✂", QColor(60, 60, 70), 19); }), "cut");
  save(Draw22([](QPainter& p) {
         // The back page is drawn shifted by (-2,-1) in a grey-blue tint. The second translate is
         // added to the first, so the front page lands at (2,2).
         p.translate(-2, -1);
         Page(p, QColor(225, 230, 240));
         p.translate(4, 3);
         Page(p);
         Lines(p, 9, 15);
       }),
       "copy");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(120, 80, 40), 1));
         p.setBrush(QColor(200, 150, 90));
         p.drawRoundedRect(QRectF(2.5, 3.5, 14, 17), 1.5, 1.5);
         p.setBrush(QColor(190, 190, 200));
         p.drawRect(QRectF(6.5, 1.5, 6, 4));
         // The clipboard's page is scaled to 0.75 from (6,5): its right edge 18.5 lands at 6 +
         // 13.875 = 19.875.
         p.translate(6, 5);
         p.scale(0.75, 0.75);
         Page(p);
       }),
       "paste");
  save(Draw22([](QPainter& p) {
         // A dashed pen marks the selection rectangle.
         p.setPen(QPen(QColor(40, 110, 200), 1, Qt::DashLine));
         p.setBrush(QColor(200, 220, 250));
         p.drawRect(QRectF(2.5, 4.5, 17, 13));
         Lines(p, 8, 14);
       }),
       "selectall");
  save(Draw22([](QPainter& p) {
         Page(p);
         Lines(p, 5, 8);
         Magnifier(p, QPointF(11, 12), 4.5);
       }),
       "find");
  save(Draw22([](QPainter& p) {
         Magnifier(p, QPointF(8, 8), 4.5);
         Glyph(p, "»", QColor(40, 110, 200), 12, QRectF(12, 0, 10, 12));
       }),
       "searchagain");
  save(Draw22([](QPainter& p) {
         Magnifier(p, QPointF(7, 7), 4);
         Glyph(p, "⇄", QColor(180, 60, 40), 13, QRectF(8, 9, 14, 13));
       }),
       "replace");
  save(Draw22([](QPainter& p) { Key(p, QColor(240, 190, 40)); }), "tunes");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(30, 110, 60), 1));
         p.setBrush(QColor(120, 200, 140));
         p.drawRoundedRect(QRectF(1.5, 2.5, 13, 10), 2, 2);
         p.setBrush(QColor(120, 170, 230));
         p.setPen(QPen(QColor(30, 70, 140), 1));
         p.drawRoundedRect(QRectF(7.5, 9.5, 13, 10), 2, 2);
         // Two overlapping boxes, each centring a letter from a different alphabet.
         Glyph(p, "A", QColor(20, 70, 30), 9, QRectF(1.5, 2.5, 13, 10));
         Glyph(p, "Я", Qt::white, 9, QRectF(7.5, 9.5, 13, 10));
       }),
       "lang");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(30, 90, 180), 1));
         p.setBrush(QColor(60, 130, 220));
         p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
         Glyph(p, "i", Qt::white, 15);
       }),
       "info");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(40, 80, 150), 1));
         p.setBrush(QColor(250, 250, 246));
         p.drawRect(QRectF(2.5, 3.5, 8, 15));
         p.drawRect(QRectF(10.5, 3.5, 8, 15));
         Glyph(p, "?", QColor(30, 90, 180), 11, QRectF(10.5, 4, 8, 14));
       }),
       "contents");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(30, 90, 160), 1.2));
         p.setBrush(QColor(150, 200, 250));
         p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(6.5, 1.5, 9, 19));
         p.drawLine(QPointF(1.5, 11), QPointF(20.5, 11));
         p.drawLine(QPointF(11, 1.5), QPointF(11, 20.5));
       }),
       "internet");
  // The same key shape as tunes, in blue.
  save(Draw22([](QPainter& p) { Key(p, QColor(80, 170, 230)); }), "keycreate");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(30, 130, 50), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         // A tick from (4,11) down to (9,16) and up to (18,5).
         p.drawPolyline(QPolygonF() << QPointF(4, 11) << QPointF(9, 16) << QPointF(18, 5));
       }),
       "ok");
  save(Draw22([](QPainter& p) {
         p.setPen(QPen(QColor(200, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(5, 5, 17, 17);
         p.drawLine(17, 5, 5, 17);
       }),
       "cancel");
  // The three larger pictures are not 22-pixel tool-bar icons, so they have their own drawing
  // functions.
  save(MainIcon(), "mainicon");
  save(Background(), "background");
  save(About(), "about");
  return 0;
}
