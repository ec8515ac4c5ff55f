#include "fadecurveicons.h"

#include "contrast.h"

#include "core/fadecurve.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

class FadeCurveIconEngine : public QIconEngine
{
public:
    explicit FadeCurveIconEngine(FadeStyle style) : m_style(style) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        PaintFadeCurve(*painter, rect, m_style, mode);
    }
    // Qt's default leaves the pixmap uninitialised under the curve's transparent parts.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }
    QIconEngine *clone() const override { return new FadeCurveIconEngine(m_style); }
    QString key() const override { return QStringLiteral("BrindlemarkFadeCurve"); }

private:
    FadeStyle m_style;
};

} // namespace

void PaintFadeCurve(QPainter &painter, const QRect &rect, FadeStyle style, QIcon::Mode mode)
{
    const int side = std::min(rect.width(), rect.height());
    if (side <= 2)
        return;
    // Thin at any size: a thick line would hide how steeply a curve falls.
    const qreal penWidth = side >= 32 ? 2.0 : 1.0;
    const qreal margin = std::max<qreal>(1.0, side / 16.0);
    const QRectF plot = QRectF(rect).adjusted(margin, margin, -margin, -margin);

    QPainterPath curve;
    // Two samples a pixel keep the steep start of the logarithmic curve smooth.
    const int samples = std::max(8, static_cast<int>(plot.width() * 2));
    for (int i = 0; i <= samples; ++i) {
        const double elapsed = static_cast<double>(i) / samples;
        const QPointF point(plot.left() + elapsed * plot.width(),
                            plot.bottom() - FadeOutGain(style, elapsed) * plot.height());
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    QPainterPath area = curve;
    area.lineTo(plot.bottomRight());
    area.lineTo(plot.bottomLeft());
    area.closeSubpath();

    // The blue, made lighter or darker as far as the theme's faces need to
    // show the curve: a dark theme's grey swallows it otherwise.
    const QPalette palette = QGuiApplication::palette();
    QColor ink(31, 95, 170);
    if (mode == QIcon::Disabled)
        ink = QColor(128, 128, 128);
    // Selected and active: the list's current row, on the highlight, and the
    // closed list's face while it has the focus, on the button: the ink
    // stands out from both.
    else if (mode == QIcon::Selected || mode == QIcon::Active)
        ink = ReadableAgainst(ink, {palette.color(QPalette::Highlight), palette.color(QPalette::Base),
                                    palette.color(QPalette::Button), palette.color(QPalette::Button).lighter(130),
                                    palette.color(QPalette::Button).darker(115), palette.color(QPalette::Window)},
                              3.6, palette.color(QPalette::Text));
    else
        // Styles shade the closed list's face a little either way of the
        // button colour, and a thin curve's antialiased pixels lose some of
        // the ink's contrast: it aims above 3:1.
        ink = ReadableAgainst(ink, {palette.color(QPalette::Base), palette.color(QPalette::Button),
                                    palette.color(QPalette::Button).lighter(130),
                                    palette.color(QPalette::Button).darker(115),
                                    palette.color(QPalette::Window)},
                              3.6, palette.color(QPalette::Text));
    QColor fill = ink;
    // Solid enough that the shape, not only its thin edge, stands out from the face.
    fill.setAlpha(210);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(area, fill);
    painter.setPen(QPen(ink, penWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(curve);
    painter.restore();
}

QIcon FadeCurveIcon(FadeStyle style)
{
    return QIcon(new FadeCurveIconEngine(style));
}

void SetFadeCurveIcons(QComboBox &combo)
{
    for (int position = 0; position < combo.count(); ++position)
        combo.setItemIcon(position, FadeCurveIcon(FadeStyleAt(position)));
}
