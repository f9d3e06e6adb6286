// Draws the program's pictures.
//   pictures <image folder>   writes every picture of the table there
//   pictures --list           prints the table (path, width, height, kind, frames)
//   pictures --sheet <file>   one overview picture of them all, for looking at
#include "PictureTable.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcPictures, "chatreviver.pictures")

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        QTextStream(stdout) << pictures::tableAsTsv();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--sheet") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return pictures::contactSheet().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <image folder> | --list\n", argv[0]);
        return 2;
    }
    // Fonts need a GUI application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    int failed = 0;
    for (const pictures::PictureEntry& entry : pictures::pictureTable()) {
        QString error;
        if (!pictures::writePicture(entry, dir, &error)) {
            qCCritical(lcPictures).noquote() << error;
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
