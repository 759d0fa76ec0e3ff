// Draws the five seat pictures of the seat map, pixel by pixel, so that they stay sharp at
// the size they are shown (17 x 17, unscaled). Run: seatpictures <directory>.
//
// Sold and reserved differ by fill (solid against pale), man and woman by colour and by a
// letter (E for erkek, K for kadın), so no state depends on telling colours apart.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

constexpr int kSize = 17;

struct Look
{
    const char *file;
    QColor outline;
    QColor fill;
    QColor arm;   // armrests a shade off the fill, so the seat reads as a chair
    QColor mark;  // the letter; invalid for none
    char letter;  // 0 for none
};

// 5 x 7 letters; '#' is ink.
const char *const kLetterE[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
const char *const kLetterK[7] = {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"};

class Canvas
{
public:
    Canvas() : m_image(kSize, kSize, QImage::Format_ARGB32) { m_image.fill(Qt::transparent); }

    void set(int x, int y, const QColor &c)
    {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize)
            m_image.setPixelColor(x, y, c);
    }
    void clear(int x, int y) { set(x, y, Qt::transparent); }

    // A box with a one-pixel outline; `round` takes off its top corners.
    void box(int x0, int y0, int x1, int y1, const QColor &outline, const QColor &fill, bool round)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const bool edge = x == x0 || x == x1 || y == y0 || y == y1;
                set(x, y, edge ? outline : fill);
            }
        if (round) {
            clear(x0, y0);
            clear(x1, y0);
            set(x0 + 1, y0 + 1, outline);
            set(x1 - 1, y0 + 1, outline);
        }
    }

    void letter(const char *const rows[7], int x0, int y0, const QColor &ink)
    {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (rows[y][x] == '#')
                    set(x0 + x, y0 + y, ink);
    }

    const QImage &image() const { return m_image; }

private:
    QImage m_image;
};

QImage draw(const Look &look)
{
    Canvas c;
    // Armrests, backrest, then the cushion over the lower ends of both.
    c.box(0, 6, 3, 14, look.outline, look.arm, true);
    c.box(13, 6, 16, 14, look.outline, look.arm, true);
    c.box(3, 0, 13, 10, look.outline, look.fill, true);
    c.box(2, 10, 14, 14, look.outline, look.fill, false);
    // Two short legs.
    for (int y = 15; y <= 16; ++y) {
        c.set(3, y, look.outline);
        c.set(13, y, look.outline);
    }
    if (look.letter == 'E')
        c.letter(kLetterE, 6, 2, look.mark);
    else if (look.letter == 'K')
        c.letter(kLetterK, 6, 2, look.mark);
    return c.image();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seatpictures <directory>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Blue and vermilion stay apart for the common colour-vision deficiencies.
    const QColor blue(0x00, 0x5a, 0xb5), blueDark(0x00, 0x2f, 0x66), bluePale(0xdd, 0xea, 0xf7);
    const QColor red(0xc8, 0x4a, 0x00), redDark(0x6e, 0x24, 0x00), redPale(0xfb, 0xe2, 0xd0);
    const QColor grey(0x8a, 0x8a, 0x8a), white(0xff, 0xff, 0xff), paper(0xf4, 0xf4, 0xf4);
    const Look looks[] = {
        {"bos.png", grey, white, paper, QColor(), 0},
        {"erkek.png", blueDark, blue, blueDark, white, 'E'},
        {"kadin.png", redDark, red, redDark, white, 'K'},
        {"esiparis.png", blue, bluePale, bluePale, blue, 'E'},
        {"ksiparis.png", red, redPale, redPale, red, 'K'},
    };
    for (const Look &look : looks) {
        const QString path = dir.filePath(QString::fromLatin1(look.file));
        if (!draw(look).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
