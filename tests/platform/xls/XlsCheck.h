#pragma once
// Independent readers for the .xls tests: python3-xlrd (through
// xls_dump.py, with formatting information) and LibreOffice headless.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace xlscheck {

inline QString SourceDir() { return QString::fromLocal8Bit(qgetenv("RR_SOURCE_DIR")); }

inline QString Python()
{
    const QByteArray python = qgetenv("RR_PYTHON");
    return python.isEmpty() ? QStringLiteral("/usr/bin/python3") : QString::fromLocal8Bit(python);
}

// The workbook as xls_dump.py prints it; an empty object with "error" set
// when xlrd refuses the file.
inline QJsonObject XlrdDump(const QString& path)
{
    QProcess p;
    p.start(Python(), {SourceDir() + QStringLiteral("/tests/platform/xls/xls_dump.py"), path});
    p.waitForFinished(600000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QJsonObject failed;
        failed.insert(QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError()));
        return failed;
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Runs LibreOffice headless with a private profile under work; true when it
// exits normally.
inline bool Soffice(const QString& work, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(work);
    QStringList all{QStringLiteral("-env:UserInstallation=file://") + work + QStringLiteral("/profile"),
                    QStringLiteral("--headless"), QStringLiteral("--norestore")};
    all << args;
    p.start(QStringLiteral("soffice"), all);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Converts xls to UTF-8 CSV (comma-separated, double-quoted text) in work
// and returns the CSV of every sheet, in order ("<base>-<sheet>.csv").
inline QStringList SofficeCsv(const QString& xls, const QString& work, const QStringList& sheets)
{
    QStringList out;
    if (!Soffice(work, {QStringLiteral("--convert-to"),
                        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                        QStringLiteral("--outdir"), work, xls}))
        return out;
    const QString base = QFileInfo(xls).completeBaseName();
    for (const QString& sheet : sheets) {
        QFile f(work + QLatin1Char('/') + base + QLatin1Char('-') + sheet + QStringLiteral(".csv"));
        if (!f.open(QIODevice::ReadOnly))
            return QStringList();
        out << QString::fromUtf8(f.readAll());
    }
    return out;
}

} // namespace xlscheck
