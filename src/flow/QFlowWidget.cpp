/*
 * Lays out and paints one chat bubble. The setters store text, date and side, and ReCalcSize
 * passes them to Measure, whose rectangles the paint methods then use. Measure is static and needs
 * no bubble, so the column can learn a height in advance; it must therefore stay in step with what
 * DrawContext draws. For media, SetText looks the file up and makes a hidden MediaWidget, which
 * gets its place and content only at the first paint.
 */
#include "src/flow/QFlowWidget.h"

#include "src/common/DataTextFont.h"
#include "src/common/QIAnyUtil.h"
#include "src/flow/FlowLog.h"
#include "src/flow/FlowMedia.h"
#include "src/flow/MediaWidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTextOption>

#include <algorithm>

// Null until InitAppBoundPath fills it, from the first constructor or from BubbleWidth;
// FlowPicture needs it filled.
QString QFlowWidget::s_strAppBoundPath;

namespace {

// Bubble pieces are addressed as "%1/%2": the resource folder and a name
// beginning with "/image/flow/".
QString FlowPicture(const char* name)
{
    return QStringLiteral("%1/%2").arg(QFlowWidget::s_strAppBoundPath, QLatin1String(name));
}

// The six slices, loaded at the first paint of any bubble and shared.
struct BubblePictures {
    // In each array, index 0 is outgoing and 1 is incoming.
    QPixmap top[2];
    QPixmap centre[2];
    QPixmap bottom[2];
};

// The pictures live inside the function because a QPixmap needs the GUI application to exist. The
// flag is set before loading, so a picture that fails to load is not tried again.
const BubblePictures& Pictures()
{
    static BubblePictures pictures;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const char* const names[2][3] = {
            {"/image/flow/outgoing_top.png", "/image/flow/outgoing_center.png",
             "/image/flow/outgoing_bottom.png"},
            {"/image/flow/incoming_top.png", "/image/flow/incoming_center.png",
             "/image/flow/incoming_bottom.png"}};
        for (int in = 0; in < 2; ++in) {
            pictures.top[in].load(FlowPicture(names[in][0]));
            pictures.centre[in].load(FlowPicture(names[in][1]));
            pictures.bottom[in].load(FlowPicture(names[in][2]));
        }
    }
    return pictures;
}

const QPixmap& MissingIcon()
{
    static const QPixmap icon(QIAnyUtil::getResourcePath() + QStringLiteral("/image/Shape_icon.png"));
    return icon;
}

// The wrap width of message text. Measure and DrawContext must share it, or the drawn lines would
// no longer fit the measured height.
constexpr int kContentWidth = 132;

} // namespace

QFlowWidget::QFlowWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    connect(m_check, &QCheckBox::stateChanged, this, &QFlowWidget::OnCheckChange);
    m_font = BubbleFont();
    InitAppBoundPath();
    m_check->hide();
}

QFlowWidget::~QFlowWidget()
{
    delete m_media;
}

void QFlowWidget::InitAppBoundPath()
{
    // The same folder QIAnyUtil derives from the executable's path.
    if (s_strAppBoundPath.isNull())
        s_strAppBoundPath = QIAnyUtil::getResourcePath();
}

QString QFlowWidget::getMadiaPath()
{
    return FlowMedia::MediaDomain();
}

// Used both for measuring and, through m_font, for drawing; a different font in either place would
// make the heights wrong.
QFont QFlowWidget::BubbleFont()
{
    QFont font = DataTextFont::Of();
    font.setPixelSize(13);
    return font;
}

// The incoming centre slice sets the width for both sides. An unreadable picture reports -1, which
// is raised to 0, and 0 makes the next call read again.
int QFlowWidget::BubbleWidth()
{
    // Read again while the picture cannot be read, then kept.
    static int width = 0;
    if (width == 0) {
        InitAppBoundPath();
        width = QImageReader(FlowPicture("/image/flow/incoming_center.png")).size().width();
        width = std::max(width, 0);
    }
    return width;
}

// Works from the top down: 11 rows, the date, 6 rows, the content, then 18 rows. A date 16 high
// over a found photo puts the content at row 33 and the bubble's bottom at 131, so the height is
// 132.
QFlowWidget::Geometry QFlowWidget::Measure(int width, bool incoming, int kind, bool mediaMissing,
                                           const QString& date, const QString& text)
{
    const QFontMetrics metrics(BubbleFont());
    Geometry g;
    const int w = BubbleWidth();
    QRect bubble(0, 0, width, 1);
    // With a slice width of 200 in a widget 341 wide, an incoming bubble spans x 10 to 210 and an
    // outgoing one 140 to 340.
    if (incoming) {
        bubble.setLeft(10);
        bubble.setRight(bubble.left() + w);
    } else {
        bubble.setLeft(std::max(0, bubble.right() - w));
    }
    const int dateHeight = metrics.boundingRect(QRect(0, 0, bubble.width(), 0),
                                                Qt::TextWordWrap, date).height();
    const int left = incoming ? 22 : 20;
    const int right = incoming ? -20 : -22;
    g.date = bubble.adjusted(left, 11, right, 0);
    g.date.setHeight(dateHeight);
    g.content = bubble.adjusted(left, dateHeight + 17, right, 0);
    int contentHeight = 0;
    switch (kind) {
    case FlowMedia::KindPhoto:
    case FlowMedia::KindVideo:
        contentHeight = mediaMissing ? 28 : 80;
        break;
    case FlowMedia::KindVoice:
        contentHeight = 28;
        break;
    default:
        contentHeight = metrics.boundingRect(QRect(0, 0, kContentWidth, 0),
                                             Qt::TextWrapAnywhere, text).height();
        break;
    }
    g.content.setHeight(contentHeight);
    bubble.setBottom(bubble.top() + 11 + dateHeight + 6 + contentHeight + 18);
    g.bubble = bubble;
    g.height = bubble.height();
    return g;
}

// Replaces the former content, including its media cell. For media, m_text becomes the name found
// by the lookup, which DrawContext later hands to the cell together with the extension.
void QFlowWidget::SetText(const char* type, const char* text, bool recalc)
{
    m_text = text ? text : "";
    m_kind = FlowMedia::KindOfType(type);
    if (recalc)
        ReCalcSize();
    delete m_media;
    m_media = nullptr;
    m_mediaPlaced = false;
    m_mediaMissing = false;
    m_extension.clear();
    if (m_kind == FlowMedia::KindText)
        return;
    const FlowMedia::MediaRef ref = FlowMedia::LookUpMedia(m_text, QIAnyUtil::s_BackupPath);
    m_extension = QString::fromStdString(ref.extension);
    m_text = ref.name;
    qCDebug(lcFlow) << "Media---------1" << m_kind;
    qCDebug(lcFlow) << "Media---------2" << ref.found();
    if (!ref.found()) {
        m_mediaMissing = true;
        qCDebug(lcFlow) << "----is not have:" << true << "---------none";
        return;
    }
    m_media = new MediaWidget(this);
    m_media->hide();
}

void QFlowWidget::SetDateTime(const char* dateTime, bool recalc)
{
    m_dateTime = dateTime ? dateTime : "";
    if (recalc)
        ReCalcSize();
}

void QFlowWidget::SetIncoming(bool incoming, bool recalc)
{
    m_incoming = incoming;
    if (recalc)
        ReCalcSize();
}

// The check box signals only a real change, so setting the tick it already has emits no
// checkChange.
void QFlowWidget::SetCheck(bool check)
{
    m_check->setChecked(check);
}

bool QFlowWidget::GetCheck() const
{
    return m_check->checkState() == Qt::Checked;
}

// Only the lowest bit counts: it shows or hides the check box.
void QFlowWidget::SetPreviewStyle(unsigned int style)
{
    m_check->setVisible(style & 1u);
}

// The column asks this before deleting a bubble that has scrolled far away.
bool QFlowWidget::isBusy() const
{
    return m_media && m_media->isBusy();
}

// Changes only the height; the width stays as it is. Until the first call m_sized is false and
// DrawBubble draws nothing.
void QFlowWidget::ReCalcSize()
{
    const Geometry g = Measure(width(), m_incoming, m_kind, m_mediaMissing,
                               QString::fromStdString(m_dateTime), QString::fromStdString(m_text));
    m_bubbleRect = g.bubble;
    m_dateRect = g.date;
    m_contentRect = g.content;
    m_sized = true;
    resize(width(), g.height);
    update();
}

// A partially checked state is not reported.
void QFlowWidget::OnCheckChange(int state)
{
    if (state == Qt::Checked)
        emit checkChange(true, this);
    else if (state == Qt::Unchecked)
        emit checkChange(false, this);
}

void QFlowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The slices go first, as the text is drawn on top of them.
    DrawFrameEdge(painter);
    DrawBubble(painter);
    DrawContext(painter);
}

void QFlowWidget::DrawFrameEdge(QPainter&)
{
}

void QFlowWidget::DrawBubble(QPainter& painter)
{
    if (!m_sized)
        return;
    const BubblePictures& pictures = Pictures();
    const int in = m_incoming ? 1 : 0;
    const QPixmap& top = pictures.top[in];
    const QPixmap& centre = pictures.centre[in];
    const QPixmap& bottom = pictures.bottom[in];
    const int left = m_bubbleRect.left();
    painter.drawPixmap(left, m_bubbleRect.top(), top.width(), top.height(), top);
    // The end slices keep their own height and the centre is stretched between them: a bubble 132
    // high with ends of 20 and 30 leaves 82. Nothing is drawn when no room is left.
    const int centreHeight = m_bubbleRect.height() - top.height() - bottom.height();
    if (centreHeight > 0)
        painter.drawPixmap(left, m_bubbleRect.top() + top.height(), top.width(), centreHeight, centre);
    painter.drawPixmap(left, m_bubbleRect.bottom() - bottom.height(), bottom.width(),
                       bottom.height(), bottom);
}

void QFlowWidget::DrawContext(QPainter& painter)
{
    const QFont saved = painter.font();
    painter.setFont(m_font);
    painter.drawText(m_dateRect, QString::fromStdString(m_dateTime), QTextOption());
    QRect content = m_contentRect;
    content.setWidth(kContentWidth);
    if (m_kind == FlowMedia::KindText) {
        painter.drawText(content, Qt::TextWrapAnywhere, QString::fromStdString(m_text));
    } else if (m_mediaMissing) {
        painter.drawPixmap(QRect(m_incoming ? 193 : 120, 23, 34, 33), MissingIcon());
    } else if (m_media && !m_mediaPlaced) {
        // Set once per SetText, so later paints do not load the content again.
        m_mediaPlaced = true;
        m_media->setIsCome(m_incoming);
        // The size comes before the content because a video's still picture is taken at the size
        // it is drawn.
        m_media->setGeometry(content);
        m_media->setContent(m_kind, m_text, m_extension);
        m_media->show();
    }
    painter.setFont(saved);
}
