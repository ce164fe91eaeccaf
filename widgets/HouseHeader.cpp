/*
 * Draws each window's header band: a stripe painted behind a bold white title label and a square
 * logo label, laid out left to right. The full title is kept apart from the label's text. fitTitle
 * elides it to the width left beside the logo whenever the title or the widget's width changes.
 */
#include "HouseHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

HouseHeader::HouseHeader(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HouseHeader"));
    setFixedHeight(Height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 0, 0);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("HeaderTitle"));
    QFont f = m_title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    m_title->setFont(f);
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(p);
    // Ignored lets the header shrink below the title's text width, so a long title is elided
    // rather than pushing the logo out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_fullTitle = title;
    layout->addWidget(m_title, 1);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("HeaderLogo"));
    logo->setPixmap(vexlotLogo(Height));
    logo->setFixedSize(Height, Height);
    logo->setAccessibleName(QStringLiteral("logo"));
    layout->addWidget(logo);
}

void HouseHeader::setTitle(const QString &title)
{
    m_fullTitle = title;
    fitTitle();
}

QString HouseHeader::title() const
{
    return m_fullTitle;
}

void HouseHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

void HouseHeader::fitTitle()
{
    // Room is the width less the logo, the 12-pixel left margin and 8 more; at width 400 that is
    // 330 pixels. At zero or less the title is set whole.
    const int room = width() - Height - 12 - 8;
    const QString shown = room > 0 ? m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, room) : m_fullTitle;
    m_title->setText(shown);
    m_title->setToolTip(shown == m_fullTitle ? QString() : m_fullTitle);
}

void HouseHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With Height 50 and StripeHeight 30, the stripe runs from y 10 to y 40, centred in the band.
    const int top = (Height - StripeHeight) / 2;
    p.fillRect(QRect(0, top, width(), StripeHeight), stripeColor());
}

QPixmap vexlotLogo(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 50 the inset m is 3, so the rounded square is 44 by 44.
    const qreal m = size * 0.06;
    const QRectF r(m, m, size - 2 * m, size - 2 * m);
    p.setPen(QPen(Qt::white, size * 0.05));
    p.setBrush(QColor(0, 84, 166));
    p.drawRoundedRect(r, size * 0.18, size * 0.18);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(int(size * 0.62));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(0, -size * 0.06, 0, 0), Qt::AlignCenter, QStringLiteral("P"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 189, 255));
    p.drawRect(QRectF(r.left() + size * 0.2, r.bottom() - size * 0.2, r.width() - size * 0.4, size * 0.07));
    return pm;
}
