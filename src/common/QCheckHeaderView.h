#pragma once
// The column header of the result tables: sections painted from pictures
// (background, separator, pressed background, sort flag) with a select-all
// check box in section 0. Without a background picture the header paints in
// the standard way. A click on the box emits checkChange(true/false); setting
// the box from code (setCheckState) emits nothing.
#include <QColor>
#include <QHeaderView>
#include <QPixmap>
#include <QString>

class QCheckBox;

class QCheckHeaderView : public QHeaderView {
    Q_OBJECT
public:
    QCheckHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~QCheckHeaderView() override;

    // Each setter replaces its picture and returns whether the file loaded;
    // a picture that does not load stays unset.
    // The background also fixes the header's height and centres the box.
    bool setBackgroundImage(QString path);
    bool setSlipImage(QString path);
    bool setSelBackgroundImage(QString path);
    // The ascending flag as loaded and the descending one as its mirror.
    bool setOrderFlagsImage(QString path);

    void setCheckState(Qt::CheckState state);
    Qt::CheckState getCheckState() const;
    void setCheckVisable(bool visible);
    bool getCheckVisable() const;
    void setTextColor(QColor colour) { m_textColor = colour; }
    QColor getTextColor() const { return m_textColor; }

signals:
    void checkChange(bool checkAll);

public slots:
    void OnClickCheck();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QPixmap m_background;
    QPixmap m_separator;
    QPixmap m_selBackground;
    QPixmap m_flagUp;
    QPixmap m_flagDown;
    QColor m_textColor;
    QCheckBox* m_checkBox;
    int m_pressedSection = -1;
};
