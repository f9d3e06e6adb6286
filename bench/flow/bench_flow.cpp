// Picking a chat of 20,000 messages (text, photos, videos, voice notes and
// missing media mixed) in the chat page, until its first screen is painted,
// against a QListView showing the same 20,000 texts word-wrapped, shown and
// painted in the same run and window size. Also: ticking every message of
// the pane, and scrolling to the end, each against the list scrolling to
// its end; and the memory the page holds for the chat. Target: first screen
// within 10x of the list, under 300 MB.
//
// Usage: bench_flow [messages]   (default 20000)
#include "src/QWhatsappPagedView.h"
#include "src/common/QIAnyUtil.h"
#include "src/flow/QFlowViewerWidget.h"
#include "src/flow/QPagedFlowViewerWidget.h"
#include "tests/fixture/BackupFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

using fixture::Database;
using fixture::Message;

namespace {

const char* const kJid = "8613800000001@s.whatsapp.net";

long RssKb(const char* field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

std::string Clip(const QString& folder, const QStringList& args, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                       QStringLiteral("-y")} + args + QStringList{path});
    ffmpeg.waitForFinished(60000);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string Text(int i)
{
    switch (i % 5) {
    case 0: return "ok " + std::to_string(i);
    case 1: return "A message of a few words that wraps once or twice in the bubble, number " + std::to_string(i);
    case 2: return "\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe8\xbf\x99\xe6\x98\xaf\xe4\xb8\x80\xe6\x9d\xa1\xe4\xb8\xad\xe6\x96\x87\xe6\xb6\x88\xe6\x81\xaf " + std::to_string(i);
    case 3: return "line one\nline two\nline three " + std::to_string(i);
    default: return std::string(180, 'x') + std::to_string(i);
    }
}

// Serves events and paints the window once.
void Paint(QWidget& window)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    window.grab();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("RR_MEDIA_NO_SOUND", "1");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

    // The backup: one chat of `count` messages, every 10th a photo, every
    // 20th a video, every 20th a voice note, every 40th media row missing.
    QTemporaryDir scratch;
    fixture::BackupFixture backup(fixture::Layout::TwoLevel);
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::string video = Clip(scratch.path(), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-t"), QStringLiteral("1"),
        QStringLiteral("-c:v"), QStringLiteral("mpeg4")}, QStringLiteral("v.mp4"));
    const std::string voice = Clip(scratch.path(), {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=duration=1"), QStringLiteral("-c:a"), QStringLiteral("aac")}, QStringLiteral("n.m4a"));
    std::vector<std::string> texts;
    backup.exec(Database::ChatStore, "begin");
    backup.addChatSession(kJid, "Partner");
    int media = 0;
    for (int i = 0; i < count; ++i) {
        int type = 0;
        if (i % 10 == 3)
            type = 1;
        else if (i % 20 == 7)
            type = 2;
        else if (i % 20 == 9)
            type = 3;
        const std::string text = Text(i);
        texts.push_back(text);
        Message m = i % 2 ? Message::Received(kJid, type ? fixture::Text() : fixture::Text(text), 1420113600 + i)
                          : Message::Sent(kJid, type ? fixture::Text() : fixture::Text(text), 1420113600 + i);
        m.messageType = type;
        const int64_t pk = backup.addMessage(m);
        if (type) {
            const std::string path = "Media/" + std::to_string(i) + (type == 1 ? ".png" : type == 2 ? ".mp4" : ".m4a");
            backup.addMediaItem(pk, path);
            if (++media % 4 != 0)
                backup.addMediaFile(path, type == 1 ? png.toStdString() : type == 2 ? video : voice);
        }
    }
    backup.exec(Database::ChatStore, "commit");
    backup.close();
    QIAnyUtil::s_BackupPath = QString::fromStdString(backup.folderWithSlash());

    // Baseline: the same texts in a word-wrapping list.
    QStringList list;
    for (const std::string& t : texts)
        list << QString::fromStdString(t);
    double listShow = 0, listScroll = 0;
    {
        QListView view;
        view.setWordWrap(true);
        view.resize(371, 600);
        QStringListModel model;
        model.setStringList(list);
        QElapsedTimer clock;
        clock.start();
        view.setModel(&model);
        view.show();
        Paint(view);
        listShow = clock.nsecsElapsed() / 1e6;
        clock.restart();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        Paint(view);
        listScroll = clock.nsecsElapsed() / 1e6;
    }

    // The chat page: scan, then pick the chat.
    QWhatsappPagedView page;
    page.resize(371 + 500, 600);
    page.show();
    page.Reset(backup.pathOf(Database::ChatStore).c_str());
    page.Refresh();
    while (page.IsScanning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Paint(page);
    page.clearFlowpage();
    Paint(page);
    const long rssBefore = RssKb();
    QElapsedTimer clock;
    clock.start();
    emit page.m_table->activated(page.model().index(0, 0));
    Paint(page);
    const double pick = clock.nsecsElapsed() / 1e6;
    const long rssAfter = RssKb();
    QPagedFlowViewerWidget* pane = page.flowViewer();

    // Every message arrives ticked: untick all, then tick all again.
    clock.restart();
    pane->SetCheckAll(Qt::Unchecked);
    Paint(page);
    pane->SetCheckAll(Qt::Checked);
    Paint(page);
    const double tickAll = clock.nsecsElapsed() / 1e6;
    clock.restart();
    QScrollBar* bar = pane->m_scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
    Paint(page);
    const double scrollEnd = clock.nsecsElapsed() / 1e6;
    // Scrolling page by page through the whole chat.
    bar->setValue(0);
    Paint(page);
    clock.restart();
    int steps = 0;
    for (int v = 0; v < bar->maximum(); v += bar->pageStep() * 50, ++steps) {
        bar->setValue(v);
        Paint(page);
    }
    const double perStep = steps ? clock.nsecsElapsed() / 1e6 / steps : 0;

    std::printf("messages %d (shown %d, bubbles made %d)\n", pane->GetItemCount(),
                pane->m_flowView->GetItemCount(), pane->m_flowView->MadeCount());
    std::printf("list view, shown and painted: %.1f ms; scrolled to the end: %.1f ms\n", listShow, listScroll);
    std::printf("chat picked, first screen painted: %.1f ms  ratio %.2f (target <= 10)\n", pick, pick / listShow);
    std::printf("untick and tick all: %.1f ms  ratio %.3f against the list's showing (checked %llu)\n",
                tickAll, tickAll / listShow, pane->checkedCount());
    std::printf("scroll to the end: %.1f ms  ratio %.2f against the list's\n", scrollEnd, scrollEnd / std::max(listScroll, 0.1));
    std::printf("scroll steps through the chat: %.2f ms a step (%d steps)\n", perStep, steps);
    std::printf("memory for the chat: %.1f MB (resident %.1f MB, peak %.1f MB; target < 300 MB)\n",
                (rssAfter - rssBefore) / 1024.0, rssAfter / 1024.0, RssKb("VmHWM:") / 1024.0);
    return 0;
}
