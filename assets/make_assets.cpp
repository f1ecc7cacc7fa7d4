// Draws the program's pictures: window and desktop icons, the home-page title picture, the
// about-page logo animation, the small page icons and the three family pictures.
// Run once from the project root with QT_QPA_PLATFORM=offscreen; the results are committed.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Both families are looked up by name when text is drawn. Where one is not installed, Qt
// substitutes another font, and the glyph shapes in the pictures change with it.
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kHei = QStringLiteral("WenQuanYi Zen Hei");
// The window colour of the program's visual style, so the logo sits on its page seamlessly.
const QColor kPageColour(0xF4, 0xF6, 0xF1);

// The size is set in pixels, not points, so lettering keeps its proportion to the drawing whatever
// resolution the platform reports.
QFont Font(const QString& family, int pixels, bool bold = true)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Measures are nearly all fractions of size, so one drawing serves from 16 to 256 pixels. The
// transparent fill leaves the area outside the rounded square clear.
QImage Icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient green(0, 0, 0, size);
    green.setColorAt(0, QColor(0x7C, 0xC4, 0x4E));
    green.setColorAt(1, QColor(0x2E, 0x7D, 0x32));
    const qreal r = size * 0.2;
    p.setBrush(green);
    p.setPen(Qt::NoPen);
    // The half-pixel inset on each side keeps the antialiased edge within the image.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), r, r);
    // A page corner folded down, as on a ledger sheet.
    p.setBrush(QColor(255, 255, 255, 70));
    // The outline runs down the fold's slanting edge, up the right side to where the rounding
    // starts, and back along a curve that follows the rounded corner. At size 64 the fold goes
    // from x 39.68 on the top edge to y 24.32 on the right edge.
    QPainterPath corner;
    corner.moveTo(size * 0.62, 0.5);
    corner.lineTo(size - 0.5, size * 0.38);
    corner.lineTo(size - 0.5, r);
    corner.quadTo(size - 0.5, 0.5, size - r, 0.5);
    corner.closeSubpath();
    p.drawPath(corner);
    p.setPen(Qt::white);
    // The product is cut to whole pixels: size 16 gives a 12-pixel glyph. The text rectangle below
    // is shifted down by 2% of the size.
    p.setFont(Font(kKai, int(size * 0.78)));
    p.drawText(QRectF(0, size * 0.02, size, size), Qt::AlignCenter, QStringLiteral("禾"));
    return image;
}

// The note is drawn around the origin, so centre is the middle of its 240 by 116 rectangle. Save
// and restore keep the turn, pen, brush and font from leaking into what the caller draws next.
void Banknote(QPainter& p, QPointF centre, qreal angle, QColor colour, const QString& value)
{
    p.save();
    // Moving before rotating makes the note turn about its own centre. In the other order it would
    // swing around the picture's top left corner.
    p.translate(centre);
    p.rotate(angle);
    const QRectF note(-120, -58, 240, 116);
    p.setPen(QPen(colour.darker(150), 3));
    QLinearGradient shade(note.topLeft(), note.bottomRight());
    shade.setColorAt(0, colour.lighter(135));
    shade.setColorAt(1, colour);
    p.setBrush(shade);
    p.drawRoundedRect(note, 10, 10);
    p.setPen(QPen(colour.darker(130), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(note.adjusted(10, 10, -10, -10), 6, 6);
    p.setBrush(colour.lighter(160));
    p.drawEllipse(QPointF(50, 0), 34, 34);
    p.setPen(colour.darker(180));
    p.setFont(Font(kHei, 34));
    p.drawText(QRectF(-110, -50, 120, 50), Qt::AlignLeft | Qt::AlignVCenter, value);
    p.setFont(Font(kHei, 18, false));
    p.drawText(QRectF(-110, 8, 140, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("家庭银行"));
    p.restore();
}

// Painter state is not restored here: pen, brush and font stay changed, so a caller must set its
// own before drawing anything else.
void Coin(QPainter& p, QPointF centre, qreal radius)
{
    // The gradient starts up and to the left of the middle, which gives the highlight. The far rim
    // lies about 1.42 radii from that point, beyond the gradient's 1.3, so it takes the darkest
    // gold.
    QRadialGradient gold(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    gold.setColorAt(0, QColor(0xFF, 0xF1, 0x9C));
    gold.setColorAt(0.6, QColor(0xF2, 0xB7, 0x2A));
    gold.setColorAt(1, QColor(0xB9, 0x7A, 0x0C));
    p.setPen(QPen(QColor(0x9A, 0x63, 0x08), 2));
    p.setBrush(gold);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xC8, 0x8A, 0x12), 1.5));
    p.drawEllipse(centre, radius * 0.78, radius * 0.78);
    p.setPen(QColor(0x8A, 0x55, 0x05));
    p.setFont(Font(kHei, int(radius * 0.95)));
    p.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter,
               QStringLiteral("¥"));
}

// Layers go from back to front: background, notes, coins, white band, lettering. Moving a step
// changes what covers what.
QImage Title()
{
    // The format has no alpha, which suits the JPEG it is saved as. New image memory is
    // uninitialised, so the background fill must cover the whole rectangle.
    QImage image(700, 501, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, 501);
    sky.setColorAt(0, QColor(0xFF, 0xFB, 0xEC));
    sky.setColorAt(1, QColor(0xF3, 0xE3, 0xB5));
    p.fillRect(image.rect(), sky);
    Banknote(p, {150, 120}, -14, QColor(0xE5, 0x73, 0x73), QStringLiteral("100"));
    Banknote(p, {560, 110}, 12, QColor(0x81, 0xC7, 0x84), QStringLiteral("50"));
    Banknote(p, {130, 400}, 10, QColor(0x64, 0xB5, 0xF6), QStringLiteral("20"));
    Banknote(p, {575, 395}, -9, QColor(0xE5, 0x73, 0x73), QStringLiteral("100"));
    // The fixed seed gives the same coin sizes on each run, so regenerating the picture does not
    // alter it by chance.
    QRandomGenerator random(7);
    const std::vector<QPointF> coins{{300, 60}, {410, 470}, {40, 250},  {660, 250}, {260, 455},
                                     {470, 45}, {350, 440}, {620, 470}, {60, 60}};
    // bounded(14) yields 0 to 13, so radii run from 22 to 35 pixels. Reordering the list hands the
    // sizes to different coins.
    for (const QPointF& c : coins)
        Coin(p, c, 22 + random.bounded(14));
    // The name over a soft white band, so it reads clearly over the money.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(95, 175, 510, 160), 30, 30);
    const QFont name = Font(kKai, 118);
    p.setFont(name);
    // The translucent black copy sits 4 pixels right of and below the green one. It is drawn
    // first, so only its edge shows as a shadow.
    p.setPen(QColor(0, 0, 0, 60));
    p.drawText(QRectF(99, 169, 510, 140), Qt::AlignCenter, QStringLiteral("青禾账本"));
    p.setPen(QColor(0x2E, 0x7D, 0x32));
    p.drawText(QRectF(95, 165, 510, 140), Qt::AlignCenter, QStringLiteral("青禾账本"));
    p.setFont(Font(kKai, 30, false));
    p.setPen(QColor(0x8A, 0x55, 0x05));
    p.drawText(QRectF(95, 290, 510, 40), Qt::AlignCenter, QStringLiteral("家庭收支　一目了然"));
    return image;
}

// Member fills these in by position, so the order of the fields matters to the initialisers in
// main. Face, hair and shoulders are sized as multiples of headRadius, so a smaller radius shrinks
// the whole figure.
struct Look {
    QColor background;
    QColor hair;
    QColor shirt;
    qreal headRadius;
    bool longHair;
    bool buns;
};

// The portrait is built from back to front: long hair, shoulders, neck, head, top hair, buns,
// face. Each layer relies on covering part of the earlier ones, so the steps cannot be swapped
// freely.
QImage Member(const Look& look)
{
    constexpr int size = 192;
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient back(QPointF(96, 70), 150);
    back.setColorAt(0, look.background.lighter(130));
    back.setColorAt(1, look.background);
    p.fillRect(image.rect(), back);
    const QColor skin(0xFC, 0xD9, 0xB8);
    const QPointF head(96, 88);
    const qreal r = look.headRadius;
    p.setPen(Qt::NoPen);
    // Long hair goes behind everything else. It is 2.24 radii wide against the head's 2, so at
    // radius 38 about 4.6 pixels show on each side, and the shoulders later cover its lower end.
    if (look.longHair) {
        p.setBrush(look.hair);
        p.drawRoundedRect(QRectF(head.x() - r * 1.12, head.y() - r * 1.05, r * 2.24, r * 2.5), r, r);
    }
    // shoulders
    p.setBrush(look.shirt);
    // At radius 40 the shirt is 152 pixels wide and reaches from y 130 to 226. Its lower edge
    // falls outside the 192-pixel picture, so the figure looks cut off at the chest.
    p.drawRoundedRect(QRectF(96 - r * 1.9, head.y() + r * 1.05, r * 3.8, r * 2.4), r * 0.9, r * 0.9);
    p.setBrush(skin);
    // The neck spans 0.7 to 1.2 radii below the head's centre. Both the chin and the shirt's top
    // lie at 1.05, so it overlaps each and leaves no gap.
    p.drawRect(QRectF(96 - r * 0.3, head.y() + r * 0.7, r * 0.6, r * 0.5));
    p.drawEllipse(head, r, r * 1.05);
    // hair on top
    p.setBrush(look.hair);
    // Two curves share their end points at the sides of the head: the first goes over the crown,
    // the second returns lower as the fringe. The crown peaks 1.1 radii above the centre, just
    // over the head's 1.05, so no skin shows above the hair.
    QPainterPath hair;
    hair.moveTo(head.x() - r * 1.02, head.y() - r * 0.05);
    hair.cubicTo(head.x() - r * 1.1, head.y() - r * 1.45, head.x() + r * 1.1, head.y() - r * 1.45, head.x() + r * 1.02,
                 head.y() - r * 0.05);
    hair.cubicTo(head.x() + r * 0.7, head.y() - r * 0.6, head.x() - r * 0.2, head.y() - r * 0.75, head.x() - r * 1.02,
                 head.y() - r * 0.05);
    p.drawPath(hair);
    // The buns use the hair brush that is still set, so they must come before the brush changes
    // for the eyes.
    if (look.buns) {
        p.drawEllipse(QPointF(head.x() - r * 0.95, head.y() - r * 0.85), r * 0.38, r * 0.38);
        p.drawEllipse(QPointF(head.x() + r * 0.95, head.y() - r * 0.85), r * 0.38, r * 0.38);
    }
    // face
    p.setBrush(QColor(0x3A, 0x2A, 0x20));
    p.drawEllipse(QPointF(head.x() - r * 0.36, head.y() + r * 0.05), r * 0.1, r * 0.13);
    p.drawEllipse(QPointF(head.x() + r * 0.36, head.y() + r * 0.05), r * 0.1, r * 0.13);
    p.setBrush(QColor(0xF4, 0x8F, 0x8F, 150));
    p.drawEllipse(QPointF(head.x() - r * 0.58, head.y() + r * 0.35), r * 0.16, r * 0.1);
    p.drawEllipse(QPointF(head.x() + r * 0.58, head.y() + r * 0.35), r * 0.16, r * 0.1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xB0, 0x45, 0x45), r * 0.08, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 200 and spanning 140 degrees passes through 270, the bottom, which makes a smile.
    p.drawArc(QRectF(head.x() - r * 0.32, head.y() + r * 0.2, r * 0.64, r * 0.45), 200 * 16, 140 * 16);
    return image;
}

QImage Smiley()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC7, 0x8A, 0x00), 1));
    p.setBrush(QColor(0xFF, 0xD5, 0x3B));
    // With a pen one pixel wide, the half-pixel inset puts the outline exactly on the outermost
    // pixels without clipping it.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x2A, 0x00));
    p.drawEllipse(QPointF(5.3, 6), 1.2, 1.5);
    p.drawEllipse(QPointF(10.7, 6), 1.2, 1.5);
    p.setPen(QPen(QColor(0x40, 0x2A, 0x00), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4, 5.5, 8, 6), 200 * 16, 140 * 16);
    return image;
}

// A head and shoulders in dark green, with a light dot painted last so that it overlaps the lower
// right of the shoulders.
QImage OnlineStatus()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x9E, 0x44));
    p.drawEllipse(QRectF(4.5, 1, 7, 7));
    p.drawRoundedRect(QRectF(2, 8.5, 12, 7), 3.5, 3.5);
    p.setBrush(QColor(0x9B, 0xE1, 0x5D));
    p.drawEllipse(QPointF(12.5, 12.5), 3, 3);
    return image;
}

// Frames are numbered from 0 to frames - 1, and frames must be at least 2 because the sweep
// divides by frames - 1. Sway and sweep both end where the first frame can follow without a
// visible jump.
QImage LogoFrame(int frame, int frames)
{
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(kPageColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Dividing by frames, not frames - 1, keeps the last frame one step short of a full turn, so
    // the loop does not show the same pose twice. With 24 frames, frame 6 reaches the full 8
    // degrees.
    const qreal phase = 2 * M_PI * frame / frames;
    // a sprout that sways
    p.save();
    // The origin moves to the foot of the stem, so the rotation bends the sprout from the ground.
    p.translate(34, 54);
    p.rotate(8 * std::sin(phase));
    p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 0), QPointF(0, -34));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x66, 0xBB, 0x2A));
    QPainterPath leaf;
    leaf.moveTo(0, -20);
    leaf.cubicTo(-6, -34, -22, -36, -24, -30);
    leaf.cubicTo(-20, -22, -8, -18, 0, -20);
    p.drawPath(leaf);
    // The same leaf is mirrored to the other side and raised by 10 pixels, so the pair sits
    // staggered on the stem.
    p.scale(-1, 1);
    p.translate(0, -10);
    p.drawPath(leaf);
    p.restore();
    // the name with a light sweeping across it
    const QRectF textArea(64, 0, 230, 60);
    // The centre of the light travels from x 4 to 354. With 40 pixels of glow on each side it lies
    // wholly left of the text area (64 to 294) in the first frame and wholly right of it in the
    // last, so both show plain green.
    const qreal sweep = textArea.left() - 60 + (textArea.width() + 120) * frame / (frames - 1);
    QLinearGradient shine(sweep - 40, 0, sweep + 40, 0);
    shine.setColorAt(0, QColor(0x2E, 0x7D, 0x32));
    shine.setColorAt(0.5, QColor(0xB8, 0xF0, 0x60));
    shine.setColorAt(1, QColor(0x2E, 0x7D, 0x32));
    QPainterPath text;
    QFont font = Font(kKai, 44);
    // addText puts the baseline at the origin. The path is then centred by its real outline, not
    // by font metrics, and filled with the gradient as one shape.
    text.addText(0, 0, font, QStringLiteral("青禾账本"));
    const QRectF bounds = text.boundingRect();
    text.translate(textArea.center() - bounds.center());
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPath(text);
    return image;
}

// A 6 x 7 x 6 colour cube plus four greys: enough for the logo's few colours.
std::vector<QRgb> Palette()
{
    std::vector<QRgb> palette;
    // The loops give 6 x 7 x 6 = 252 colours. Green is multiplied before it is divided, so step 1
    // gives 42 and step 6 gives exactly 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(qRgb(r * 51, g * 255 / 6, b * 51));
    for (const int grey : {64, 128, 192})
        palette.push_back(qRgb(grey, grey, grey));
    // The page colour fills the 256th and last place. Having it exactly in the table keeps the
    // logo's background from shifting to a nearby cube colour.
    palette.push_back(kPageColour.rgb());
    return palette;
}

// A linear search by squared distance, with green weighted most and blue least. On a tie the lower
// index wins. The index is returned as one byte, so the palette may hold at most 256 entries.
uint8_t Nearest(const std::vector<QRgb>& palette, QRgb colour)
{
    int best = 0;
    // The largest possible distance is 255 x 255 x 9 = 585225, far below this start value, so the
    // first entry is always taken.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(palette[i]) - qRed(colour);
        const int dg = qGreen(palette[i]) - qGreen(colour);
        const int db = qBlue(palette[i]) - qBlue(colour);
        const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return uint8_t(best);
}

// Packs codes of varying width into bytes, lowest bit first, as GIF image data requires. Bits that
// do not yet fill a byte wait in buffer_, and count_ says how many there are.
class BitWriter {
public:
    // Writing 256 in 9 bits emits 0x00 and keeps a single 1 bit. Writing 5 in 9 bits then places
    // it above that bit, emits 0x0B and keeps two bits. At most 7 bits wait between calls, so a
    // 12-bit code fits easily in 32 bits. The code must not be wider than bits.
    void Write(int code, int bits)
    {
        buffer_ |= uint32_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes.push_back(uint8_t(buffer_ & 0xFF));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    // Must follow the last Write, or up to 7 bits are lost. The unused high bits of the final byte
    // are zero.
    void Flush()
    {
        if (count_ > 0)
            bytes.push_back(uint8_t(buffer_ & 0xFF));
        buffer_ = 0;
        count_ = 0;
    }
    std::vector<uint8_t> bytes;

private:
    uint32_t buffer_ = 0;
    int count_ = 0;
};

// Replaces repeated runs of indices by codes that the decoder can rebuild in step. Codes 0 to 255
// are the indices themselves, 256 clears the table, 257 ends the data and new strings count from
// 258. The input must not be empty, as its first element is read at once.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& indices)
{
    constexpr int minimumCodeSize = 8;
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    BitWriter out;
    // Maps a known string's code plus the next index to the code of the longer string.
    std::map<std::pair<int, int>, int> table;
    int next = end + 1;
    int codeSize = minimumCodeSize + 1;
    out.Write(clear, codeSize);
    int prefix = indices.front();
    // prefix is the code of the longest string matched so far. For the indices 7, 7, 7, 7 the
    // codes written are 256, 7, 258, 7, 257, where 258 stands for the pair 7, 7.
    for (size_t i = 1; i < indices.size(); ++i) {
        const int c = indices[i];
        const auto found = table.find({prefix, c});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.Write(prefix, codeSize);
        if (next < 4096) {
            table[{prefix, c}] = next++;
            // The test is "greater than" because the decoder adds each entry one code later than
            // this side. The width goes from 9 to 10 bits only after code 512 is given out, when
            // the decoder has just added 511. Growing earlier would put the two out of step.
            if (next > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else {
            // With all 4096 codes used, the clear code still goes out in the old width, and only
            // then do table and width start afresh.
            out.Write(clear, codeSize);
            table.clear();
            next = end + 1;
            codeSize = minimumCodeSize + 1;
        }
        prefix = c;
    }
    // The loop writes a string only when it can no longer grow, so the last match is still pending
    // here.
    out.Write(prefix, codeSize);
    out.Write(end, codeSize);
    out.Flush();
    return out.bytes;
}

// Builds the whole file in memory and writes it in one go. There must be at least one frame, and
// each must have the size of the first. Returns false if the file cannot be opened or takes fewer
// bytes than given.
bool WriteGif(const QString& path, const std::vector<QImage>& frames, int delayHundredths)
{
    const std::vector<QRgb> palette = Palette();
    QByteArray gif("GIF89a");
    // GIF stores 16-bit numbers low byte first: 300 becomes 0x2C, 0x01.
    auto word = [&gif](int v) {
        gif.append(char(v & 0xFF));
        gif.append(char((v >> 8) & 0xFF));
    };
    const int width = frames.front().width();
    const int height = frames.front().height();
    word(width);
    word(height);
    gif.append(char(0xF7)); // global table of 256 colours
    gif.append(char(0));
    gif.append(char(0));
    // The header has announced 256 entries, so exactly 768 bytes must follow. A shorter palette is
    // filled up with black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < int(palette.size()) ? palette[size_t(i)] : qRgb(0, 0, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append(QByteArray::fromHex("21FF0B4E45545343415045322E300301000000")); // repeat without end
    // Shared by all frames, since they use one palette. A colour is searched for once and then
    // looked up, which matters at 18000 pixels a frame.
    std::map<QRgb, uint8_t> cache;
    for (const QImage& frame : frames) {
        gif.append(QByteArray::fromHex("21F904"));
        gif.append(char(0x04));
        word(delayHundredths);
        gif.append(char(0));
        gif.append(char(0));
        gif.append(char(0x2C));
        word(0);
        word(0);
        word(width);
        word(height);
        gif.append(char(0));
        std::vector<uint8_t> indices;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Alpha is forced to opaque so that a colour has a single key in the cache.
                const QRgb c = frame.pixel(x, y) | 0xFF000000u;
                auto hit = cache.find(c);
                if (hit == cache.end())
                    hit = cache.emplace(c, Nearest(palette, c)).first;
                indices.push_back(hit->second);
            }
        // This must equal minimumCodeSize in Lzw, because the decoder derives its first code width
        // and the clear code from it.
        gif.append(char(8));
        const std::vector<uint8_t> data = Lzw(indices);
        // Each block's length is a single byte, so the data is cut into pieces of at most 255: 600
        // bytes become 255, 255 and 90. The zero length after the loop ends the frame's data.
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            gif.append(char(n));
            gif.append(reinterpret_cast<const char*>(data.data() + at), qsizetype(n));
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before fonts can be used, so it comes before any drawing.
    QGuiApplication app(argc, argv);
    // An optional first argument names the output folder; the default is relative to the working
    // directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    QDir().mkpath(out + QStringLiteral("/icons"));
    QDir().mkpath(out + QStringLiteral("/pictures"));
    QDir().mkpath(out + QStringLiteral("/sysdata"));
    // The results are joined with &=, which does not short-circuit, so a failed picture does not
    // stop the later ones from being tried. Any failure still makes the exit code 1.
    bool ok = true;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        ok &= Icon(size).save(out + QStringLiteral("/icons/qinghe-%1.png").arg(size));
    ok &= Title().save(out + QStringLiteral("/pictures/title.jpg"), "JPG", 90);
    ok &= Smiley().save(out + QStringLiteral("/pictures/smiley.png"));
    ok &= OnlineStatus().save(out + QStringLiteral("/pictures/online.png"));
    ok &= Member({QColor(0x90, 0xC2, 0xE8), QColor(0x2B, 0x22, 0x1C), QColor(0x35, 0x5C, 0x9A), 40, false, false})
              .save(out + QStringLiteral("/sysdata/爸爸.jpg"), "JPG", 92);
    ok &= Member({QColor(0xF4, 0xB6, 0xC2), QColor(0x4A, 0x2C, 0x1E), QColor(0xD8, 0x4A, 0x6A), 38, true, false})
              .save(out + QStringLiteral("/sysdata/妈妈.jpg"), "JPG", 92);
    ok &= Member({QColor(0xFF, 0xE0, 0x8A), QColor(0x3A, 0x28, 0x1A), QColor(0xF2, 0x9B, 0x1D), 34, false, true})
              .save(out + QStringLiteral("/sysdata/乖乖.jpg"), "JPG", 92);
    std::vector<QImage> frames;
    constexpr int kFrames = 24;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(LogoFrame(i, kFrames));
    // 24 frames of 8 hundredths of a second make one loop last 1.92 seconds.
    ok &= WriteGif(out + QStringLiteral("/pictures/logo.gif"), frames, 8);
    return ok ? 0 : 1;
}
