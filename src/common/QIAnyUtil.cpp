/*
 * Finds the folders the program reads from and writes to, and words byte counts for display.
 * getWritablePath builds on getResourcePath, whose answer is kept in s_resourcePath after the
 * first call; the writable and dialog folders are worked out afresh each time. The shared object
 * is made on the first call of Instance.
 */
#include "src/common/QIAnyUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef RR_INSTALLED_RESOURCES
#define RR_INSTALLED_RESOURCES "share/chatreviver/Resources"
#endif

QIAnyUtil* QIAnyUtil::m_singleton = nullptr;
QString QIAnyUtil::s_backupID;
QString QIAnyUtil::s_BackupPath;
QString QIAnyUtil::s_resourcePath;
int QIAnyUtil::s_whatsappCount = -1;
int QIAnyUtil::s_contactCount = -1;

QIAnyUtil* QIAnyUtil::Instance()
{
    if (!m_singleton)
        m_singleton = new QIAnyUtil();
    return m_singleton;
}

QString QIAnyUtil::getResourcePath()
{
    static bool init = false;
    if (init)
        return s_resourcePath;
    s_resourcePath = QCoreApplication::applicationDirPath();
    const int slash = s_resourcePath.lastIndexOf(QLatin1Char('/'), -1);
    const QString prefix = s_resourcePath.left(slash + 1);
    // The slash stays in the prefix: "/opt/app/bin" gives "/opt/app/" and then
    // "/opt/app/Resources".
    s_resourcePath = prefix + QStringLiteral("Resources");
    // An installed program (<prefix>/bin/<program>) has no sibling folder;
    // its pictures and help page lie in the installed data folder.
    if (!QFileInfo(s_resourcePath).isDir())
        s_resourcePath = prefix + QStringLiteral(RR_INSTALLED_RESOURCES);
    init = true;
    return s_resourcePath;
}

QString QIAnyUtil::getWritablePath()
{
    const QString resources = getResourcePath();
    const QFileInfo info(resources);
    if (info.isDir() && info.isWritable())
        return resources;
    // An installed, read-only resource folder: the user's own data folder.
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Stopping at one character keeps a bare "/" from becoming an empty path.
    while (data.size() > 1 && data.endsWith(QLatin1Char('/')))
        data.chop(1);
    // mkpath also makes missing parents, but only the last folder gets the owner-only mode. A
    // folder that already exists keeps the mode it has.
    if (!QFileInfo(data).isDir() && QDir().mkpath(data))
        QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return data;
}

QString QIAnyUtil::getDialogStartPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString QIAnyUtil::size2String(unsigned long long size)
{
    const double n = static_cast<double>(size);
    // The bounds are inclusive: 1024 gives "1024.00B" and 1025 gives "1.00KB".
    if (size <= 1024ull)
        return QString::asprintf("%.2fB", n);
    if (size <= 1048576ull)
        return QString::asprintf("%.2fKB", n / 1024);
    if (size <= 1073741824ull)
        return QString::asprintf("%.2fMB", n / 1024 / 1024);
    return QString::asprintf("%.2fGB", n / 1024 / 1024 / 1024);
}
