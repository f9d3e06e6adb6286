#pragma once
// One chat message drawn as a speech bubble: a date line, then the message
// text or the media cell (MediaWidget) of its photo, video or voice note.
// Incoming bubbles stand 10 pixels from the left edge, outgoing ones touch
// the right edge; the bubble is as wide as the picture
// "/image/flow/incoming_center.png" and computes its own height from its
// content (Measure). The width of 341 from the form is never changed.
//
// The media file is looked up by SetText (FlowMedia::LookUpMedia); a found
// file gets a media cell, placed and filled at the bubble's first paint; a
// missing one draws the missing-media icon.
//
// Filling order used by the bubble column: SetText(type, text, false),
// SetDateTime(date, false), SetIncoming(incoming, true), SetCheck, SetData.
//
// Threads: GUI thread only.
#include "ui_QFlowWidget.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

class MediaWidget;
class QPainter;

class QFlowWidget : public QWidget, public Ui::QFlowWidget {
    Q_OBJECT
public:
    explicit QFlowWidget(QWidget* parent = nullptr);
    ~QFlowWidget() override;

    // The resource folder, filled once by InitAppBoundPath.
    static QString s_strAppBoundPath;
    static void InitAppBoundPath();

    void SetText(const char* type, const char* text, bool recalc);
    std::string GetText() const { return m_text; }
    void SetDateTime(const char* dateTime, bool recalc);
    std::string GetDateTime() const { return m_dateTime; }
    void SetIncoming(bool incoming, bool recalc);
    bool GetIncoming() const { return m_incoming; }
    void SetCheck(bool check);
    bool GetCheck() const;
    void SetData(void* data) { m_data = data; }
    void* GetData() const { return m_data; }
    // Bit 0 shows the tick box.
    void SetPreviewStyle(unsigned int style);
    void ReCalcSize();
    static QString getMadiaPath();

    int kind() const { return m_kind; }
    bool mediaMissing() const { return m_mediaMissing; }
    QString extension() const { return m_extension; }
    MediaWidget* mediaCell() const { return m_media; }
    bool isSized() const { return m_sized; }
    QRect bubbleRect() const { return m_bubbleRect; }
    QRect dateRect() const { return m_dateRect; }
    QRect contentRect() const { return m_contentRect; }
    // True while the media cell plays or waits in a dialog (the column
    // keeps such a bubble).
    bool isBusy() const;

    // The geometry of a bubble of the given content in a widget `width`
    // pixels wide; `height` is the widget height the bubble takes. Used by
    // ReCalcSize and by the column, which measures bubbles it has not made.
    struct Geometry {
        QRect bubble;
        QRect date;
        QRect content;
        int height = 0;
    };
    static Geometry Measure(int width, bool incoming, int kind, bool mediaMissing,
                            const QString& date, const QString& text);
    // The font bubbles measure and draw with: the default family, 13 pixels.
    static QFont BubbleFont();
    // Width of the centre slice picture (0 while it cannot be read).
    static int BubbleWidth();

signals:
    void checkChange(bool checkState, QFlowWidget* widget);

protected slots:
    void OnCheckChange(int state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void DrawFrameEdge(QPainter& painter);
    void DrawBubble(QPainter& painter);
    void DrawContext(QPainter& painter);

private:
    std::string m_text;
    std::string m_dateTime;
    QString m_extension;
    int m_kind = 0;
    bool m_incoming = false;
    void* m_data = nullptr;
    bool m_sized = false;
    QRect m_bubbleRect;
    QRect m_dateRect;
    QRect m_contentRect;
    QFont m_font;
    MediaWidget* m_media = nullptr;
    bool m_mediaPlaced = false;
    bool m_mediaMissing = false;
};
