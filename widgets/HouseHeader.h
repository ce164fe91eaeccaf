#pragma once
// The house header band of every window: 50 pixels high, a stripe of
// RGB(16, 189, 255), the title on the left and the office's logo on the right.

#include <QPixmap>
#include <QWidget>

class QLabel;

class HouseHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 50;
    static constexpr int StripeHeight = 30;
    static QColor stripeColor() { return QColor(16, 189, 255); }

    explicit HouseHeader(const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The title as far as it fits beside the logo, the whole of it in the
    // tooltip when it does not: the logo is never pushed out of the window.
    void fitTitle();

    QLabel *m_title;
    QString m_fullTitle;
};

// The office's logo, drawn in code: a parking sign in the house colours.
QPixmap vexlotLogo(int size);
